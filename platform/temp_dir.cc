#include "platform/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/detached_process.h"
#include "platform/end_register.h"
#include "platform/remove_tree.h"

namespace solvarium {
namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long the process that outlives this one may remove what the end left.
constexpr std::chrono::minutes kHandedOverTime{10};

// The live TempDirs. Constant-initialised and never destroyed: a thread may
// still end a TempDir after exit() has begun.
std::mutex liveMutex;
IntrusiveList<TempDir> live;  // guarded by liveMutex, as are its links
bool handedOver = false;      // guarded by liveMutex: a detached child removes them

bool exists(const TempDir& dir) {
  struct stat st;
  return ::lstat(dir.path().c_str(), &st) == 0;
}

// In the detached child, with the list as it was at the fork.
void removeListed(void*) {
  const Clock::time_point deadline = Clock::now() + kHandedOverTime;
  for (const TempDir* dir = live.front(); dir != nullptr; dir = IntrusiveList<TempDir>::next(dir)) {
    removeTreeAt(AT_FDCWD, dir->path().c_str(), deadline);
  }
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
    live.pushFront(this);
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  removeTreeAt(AT_FDCWD, path_.c_str(), Clock::time_point::max());
  const std::lock_guard<std::mutex> lock(liveMutex);
  live.unlink(this);
}

void removeLiveTempDirs(Clock::time_point deadline) {
  // Under the lock: an owner that ends its TempDir meanwhile waits, and
  // keeps its path until then.
  const std::lock_guard<std::mutex> lock(liveMutex);
  if (handedOver) return;
  bool left = false;
  for (const TempDir* dir = live.front(); dir != nullptr; dir = IntrusiveList<TempDir>::next(dir)) {
    // A killed program may still be adding an entry: try again.
    while (Clock::now() < deadline && exists(*dir)) {
      removeTreeAt(AT_FDCWD, dir->path().c_str(), deadline);
      if (exists(*dir)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    left = left || exists(*dir);
  }
  if (left) handedOver = runDetached(removeListed, nullptr);
}

}  // namespace platform
}  // namespace solvarium
