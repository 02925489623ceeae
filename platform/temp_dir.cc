#include "platform/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/end_register.h"

namespace solvarium {
namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Folders below this depth are left: each level holds a descriptor and a
// buffer on the stack.
constexpr int kDeepestLevel = 64;

// The live TempDirs. Constant-initialised and never destroyed: a thread may
// still end a TempDir after exit() has begun.
std::mutex liveMutex;
TempDir* live = nullptr;  // guarded by liveMutex

// Removes the entry `name` of the folder open at `dirFd` (AT_FDCWD: the
// working directory), a folder with everything in it; follows no link and
// allocates nothing. True when the entry is gone.
bool removeEntryAt(int dirFd, const char* name, Clock::time_point deadline, int level) {
  if (::unlinkat(dirFd, name, 0) == 0) return true;
  if (errno != EISDIR && errno != EPERM) return errno == ENOENT;
  const int dir = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  // Read again from the start while a pass removes something: a folder read
  // while its entries go may skip some.
  alignas(dirent64) char entries[1024];
  bool removed = true;
  while (removed && level < kDeepestLevel && Clock::now() < deadline) {
    removed = false;
    ::lseek(dir, 0, SEEK_SET);
    ssize_t size;
    while (Clock::now() < deadline && (size = ::getdents64(dir, entries, sizeof entries)) > 0) {
      for (ssize_t at = 0; at < size;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        at += entry->d_reclen;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (removeEntryAt(dir, entry->d_name, deadline, level + 1)) removed = true;
      }
    }
  }
  ::close(dir);
  return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMP");
  if (!base || !*base) base = std::getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  std::string tmpl = std::string(base) + "/solvarium-XXXXXX";
  const std::string failed =
      "Cannot create a temporary directory under '" + std::string(base) + "': ";
  const Making making;  // listed before the end can look
  if (!making.allowed()) {
    error_ = failed + "the process is ending";
  } else if (!::mkdtemp(&tmpl[0])) {
    error_ = failed + std::strerror(errno);
  } else {
    path_.swap(tmpl);
    const std::lock_guard<std::mutex> lock(liveMutex);
    next_ = live;
    if (next_ != nullptr) next_->previous_ = this;
    live = this;
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  removeTree(path_);
  const std::lock_guard<std::mutex> lock(liveMutex);
  if (previous_ != nullptr) previous_->next_ = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  if (live == this) live = next_;
}

void removeTree(const std::string& path) {
  removeEntryAt(AT_FDCWD, path.c_str(), Clock::time_point::max(), 0);
}

void removeLiveTempDirs(Clock::time_point deadline) {
  // Under the lock: an owner that ends its TempDir meanwhile waits, and
  // keeps its path until then.
  const std::lock_guard<std::mutex> lock(liveMutex);
  for (const TempDir* dir = live; dir != nullptr; dir = dir->next_) {
    // A killed program may still be adding an entry: try again.
    struct stat st;
    while (Clock::now() < deadline && ::lstat(dir->path_.c_str(), &st) == 0) {
      removeEntryAt(AT_FDCWD, dir->path_.c_str(), deadline, 0);
      if (::lstat(dir->path_.c_str(), &st) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
}

}  // namespace platform
}  // namespace solvarium
