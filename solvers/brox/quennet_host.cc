// What the program exports for libQuennet.so (quennet/host_end.h, see
// CMakeLists.txt): whether the end has begun, after which nothing new may be
// made, and the making and dropping of its lock files as end files, so that
// every lock file is removed by the end from the moment it exists, however
// long the query that made it still runs. Any thread.
#include <fcntl.h>

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "platform/end_register.h"
#include "quennet/brox_status.h"

#define QUENNET_HOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's lock files by path. Never destroyed: a query may still run
// while exit() does.
std::mutex& lockFilesMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}
std::map<std::string, solvarium::platform::EndFile>& lockFiles() {  // guarded by lockFilesMutex()
  static auto* const files = new std::map<std::string, solvarium::platform::EndFile>;
  return *files;
}

}  // namespace

QUENNET_HOST_EXPORT int32_t solvarium_end_begun() {
  return solvarium::platform::endBegun() ? 1 : 0;
}

// Registered before it is made, inside a Making, so that the end, which
// awaits the makings, removes it whenever it comes.
QUENNET_HOST_EXPORT int32_t solvarium_make_end_file(const char* path, HostFileMaker make) {
  const solvarium::platform::Making making;
  if (!making.allowed() || path == nullptr || make == nullptr) return 1;
  try {
    const std::lock_guard<std::mutex> lock(lockFilesMutex());
    const auto listed = lockFiles().try_emplace(path, AT_FDCWD, path);
    if (make(path) == 0) return 0;
    if (listed.second) lockFiles().erase(listed.first);
  } catch (const std::bad_alloc&) {
  }
  return 1;
}

QUENNET_HOST_EXPORT void solvarium_drop_end_file(const char* path) {
  if (path == nullptr) return;
  try {
    const std::lock_guard<std::mutex> lock(lockFilesMutex());
    lockFiles().erase(path);
  } catch (const std::bad_alloc&) {
  }
}

static_assert(std::is_same<decltype(&solvarium_end_begun), HostEndBegunFn>::value,
              "solvarium_end_begun signature");
static_assert(std::is_same<decltype(&solvarium_make_end_file), HostMakeEndFileFn>::value,
              "solvarium_make_end_file signature");
static_assert(std::is_same<decltype(&solvarium_drop_end_file), HostDropEndFileFn>::value,
              "solvarium_drop_end_file signature");
