#include "platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace solvarium {
namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// One open folder of the path being emptied.
struct Level {
  int fd;
  off_t resume;       // where its reading goes on once the folder below is done
  bool passRemoved;   // something below went in the current pass
  bool everRemoved;   // something below went at all
};

// Removes `name` of `dirFd` when it is a file or an empty folder. Else 1
// when it is a folder that holds something, -1 when it stays.
int removeEntry(int dirFd, const char* name, unsigned char type) {
  if (type != DT_DIR) {
    if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return -1;
  }
  if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
  return errno == ENOTEMPTY || errno == EEXIST ? 1 : -1;
}

// Empties the folder open at `root` (and closes it), going down without
// recursion. A folder is read again from its start while a pass removes
// something below it (a folder read while its entries go may skip some);
// a pass that removes nothing ends it.
void emptyFolder(int root, Clock::time_point deadline) {
  Level levels[kDeepestRemovedLevel + 1];
  int depth = 0;
  levels[0] = Level{root, 0, false, false};
  alignas(dirent64) char entries[2048];
  while (depth >= 0) {
    Level& level = levels[depth];
    const ssize_t size =
        Clock::now() < deadline ? ::getdents64(level.fd, entries, sizeof entries) : -1;
    if (size == 0 && level.passRemoved) {  // once more from the start
      level.passRemoved = false;
      ::lseek(level.fd, 0, SEEK_SET);
      continue;
    }
    if (size <= 0) {  // done with this folder: on with its parent
      ::close(level.fd);
      const bool removed = level.everRemoved;
      if (--depth >= 0) {
        levels[depth].passRemoved |= removed;
        levels[depth].everRemoved |= removed;
        ::lseek(levels[depth].fd, levels[depth].resume, SEEK_SET);
      }
      continue;
    }
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      const int left = removeEntry(level.fd, entry->d_name, entry->d_type);
      if (left == 0) {
        level.passRemoved = level.everRemoved = true;
        continue;
      }
      if (left < 0 || depth == kDeepestRemovedLevel) continue;
      const int below = ::openat(level.fd, entry->d_name,
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (below < 0) continue;
      // The rest of this read is read again from here (the entry's cookie).
      level.resume = static_cast<off_t>(entry->d_off);
      levels[++depth] = Level{below, 0, false, false};
      break;
    }
  }
}

}  // namespace

bool removeTreeAt(int dirFd, const char* name, Clock::time_point deadline) {
  const int left = removeEntry(dirFd, name, DT_UNKNOWN);
  if (left <= 0) return left == 0;
  const int root = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root < 0) return false;
  emptyFolder(root, deadline);
  return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace platform
}  // namespace solvarium
