// Removal of a folder with everything in it, for the temporary folders and
// the end of the process: follows no link, allocates nothing, needs a few
// KiB of stack whatever the depth, and makes only async-signal-safe calls,
// so that a forked child may run it. Any thread; errors are ignored.
#ifndef SOLVARIUM_PLATFORM_REMOVE_TREE_H_
#define SOLVARIUM_PLATFORM_REMOVE_TREE_H_

#include <chrono>

namespace solvarium {
namespace platform {

// Folders nested deeper than this below the one removed are left.
constexpr int kDeepestRemovedLevel = 64;

// Removes the entry `name` of the folder open at `dirFd` (AT_FDCWD: the
// working directory), a folder with all it holds, giving up at `deadline`
// and on what cannot be removed. True when the entry is gone.
bool removeTreeAt(int dirFd, const char* name, std::chrono::steady_clock::time_point deadline);

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_REMOVE_TREE_H_
