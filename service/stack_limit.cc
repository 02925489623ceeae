#include "service/stack_limit.h"

#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/sanitized_build.h"
#include "platform/thread_stacks.h"
#include "service/process_exit.h"

namespace solvarium {

namespace {

constexpr std::size_t kKiB = 1024;
// Room the main thread needs below start-up's frame: a final save that
// reads a run's status went about 20 KiB deep (the run-status library reads
// in pieces of 8 KiB on the stack); the rest of start-up 10 KiB at most.
constexpr std::size_t kMainThreadRoom = 64 * kKiB;
// Sanitizer builds: a macro recursing to Python's limit needed 3 MiB of a
// thread's stack; as much as the large stack gives it elsewhere.
constexpr std::size_t kSanitizedThreadStack = 8192 * kKiB;
// The kernel lowers the first frame by up to 8 KiB at random.
constexpr std::size_t kRandomGap = 8 * kKiB;

// What the main thread's stack holds above `frame`. Its top lies just above
// the program's file name, the first string that the kernel puts there.
std::size_t stackInUse(const char* frame) {
  const char* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (name == nullptr) return 0;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t top =
      (reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + page) & ~(page - 1);
  return top - reinterpret_cast<std::uintptr_t>(frame);
}

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void checkStackLimit() {
  rlimit limit;
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const std::size_t used = stackInUse(static_cast<const char*>(__builtin_frame_address(0)));
  const std::size_t threads = platform::kSanitizedBuild ? kSanitizedThreadStack : 0;
  if (limit.rlim_cur >= std::max(used + kMainThreadRoom, threads)) return;
  const std::size_t advised =
      std::max(roundUp(used + kMainThreadRoom + kRandomGap, 8 * kKiB), threads);
  endProcess(kExitStartFailed, "Start-up failed: the stack limit of " +
                                   std::to_string(limit.rlim_cur / kKiB) +
                                   " KiB holds too little for the service: set ulimit -s " +
                                   std::to_string(advised / kKiB) + " or more");
}

void checkLargeStack() {
  try {
    platform::runOnLargeStack([] {});
  } catch (const platform::NoLargeStack& e) {
    endProcess(kExitStartFailed, std::string("Start-up failed: ") + e.what());
  }
}

}  // namespace solvarium
