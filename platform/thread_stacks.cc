#include "platform/thread_stacks.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sanitized_build.h"

namespace solvarium {
namespace platform {

namespace {

// Sanitizers keep their own view of each stack (a switch would confuse
// them), and their frames need glibc's large stacks.
constexpr bool kSmallStacks = !kSanitizedBuild;

constexpr std::size_t kThreadStackBytes = 256 * 1024;
constexpr std::size_t kLargeStackBytes = 8 * 1024 * 1024;
constexpr int kMallocArenas = 2;
// glibc reserves each arena beside the main heap as one 64 MiB block, aligned
// to 64 MiB: it maps twice that to find one, or, when that does not fit under
// the address-space limit, 64 MiB that may happen to be aligned. Under a
// limit this small, whether a second arena exists would be chance (and with
// it 64 MiB of room): malloc keeps to its main heap instead.
constexpr std::size_t kArenaBytes = 64 * 1024 * 1024;
constexpr rlim_t kOneArenaBelow = 16 * kArenaBytes;

std::size_t pageBytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// Large stacks, each below a guard page; mapped when none is free, never
// unmapped (as many as ever ran at once).
std::mutex stacksLock;
std::vector<char*> freeStacks;  // guarded by stacksLock

char* takeLargeStack() {
  {
    const std::lock_guard<std::mutex> hold(stacksLock);
    if (!freeStacks.empty()) {
      char* stack = freeStacks.back();
      freeStacks.pop_back();
      return stack;
    }
  }
  void* block = ::mmap(nullptr, kLargeStackBytes + pageBytes(), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  ::mprotect(block, pageBytes(), PROT_NONE);
  return static_cast<char*>(block) + pageBytes();
}

// The arenas malloc may have, from the environment as glibc reads it once,
// at start: GLIBC_TUNABLES's glibc.malloc.arena_max, else MALLOC_ARENA_MAX,
// each when 1 or more, else glibc's default of 8 per core. `named`: either
// is there (the service then sets none of its own).
struct ArenaLimit {
  bool named = false;
  std::size_t arenas = 0;
};

// A count as glibc takes it: 1 or more, all of `text`; else 0.
std::size_t arenaCount(const char* text, std::size_t length) {
  char digits[32];
  if (length == 0 || length >= sizeof digits) return 0;
  std::memcpy(digits, text, length);
  digits[length] = '\0';
  char* end = nullptr;
  const unsigned long long value = std::strtoull(digits, &end, 0);
  return *end == '\0' && digits[0] != '-' ? static_cast<std::size_t>(value) : 0;
}

ArenaLimit readArenaLimit() {
  ArenaLimit limit;
  constexpr char kTunable[] = "glibc.malloc.arena_max=";
  for (const char* entry = std::getenv("GLIBC_TUNABLES"); entry != nullptr && limit.arenas == 0;) {
    const char* end = std::strchr(entry, ':');
    const std::size_t length = end != nullptr ? end - entry : std::strlen(entry);
    if (std::strncmp(entry, kTunable, sizeof kTunable - 1) == 0) {
      limit.named = true;
      limit.arenas = arenaCount(entry + sizeof kTunable - 1, length - (sizeof kTunable - 1));
    }
    entry = end != nullptr ? end + 1 : nullptr;
  }
  if (const char* set = std::getenv("MALLOC_ARENA_MAX")) {
    limit.named = true;
    if (limit.arenas == 0) limit.arenas = arenaCount(set, std::strlen(set));
  }
  rlimit space;
  const bool tight = ::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY &&
                     space.rlim_cur < kOneArenaBelow;
  if (limit.arenas == 0) {
    limit.arenas = limit.named || !kSmallStacks ? 8 * static_cast<std::size_t>(::get_nprocs())
                   : tight                      ? 1
                                                : kMallocArenas;
  }
  return limit;
}

const ArenaLimit& arenaLimit() {
  static const ArenaLimit limit = readArenaLimit();
  return limit;
}

void giveBackLargeStack(char* stack) {
  const std::lock_guard<std::mutex> hold(stacksLock);
  freeStacks.push_back(stack);
}

// The work that this thread runs on a large stack now, if any.
struct StackSwitch {
  const std::function<void()>* work;
  std::exception_ptr failure;
  ucontext_t caller;
  ucontext_t large;
};
thread_local StackSwitch* onLargeStack = nullptr;

void runSwitchedWork() {
  StackSwitch* current = onLargeStack;
  try {
    (*current->work)();
  } catch (...) {
    current->failure = std::current_exception();
  }
}  // back to current->caller (uc_link)

}  // namespace

void reserveThreadStacks() {
  if (!kSmallStacks) return;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) == 0) {
    ::pthread_attr_setstacksize(&attributes, kThreadStackBytes);
    ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
  }
  if (!arenaLimit().named) ::mallopt(M_ARENA_MAX, static_cast<int>(arenaLimit().arenas));
  if (char* stack = takeLargeStack()) giveBackLargeStack(stack);
}

std::size_t threadReservationBytes() {
  pthread_attr_t attributes;
  std::size_t stack = 0;
  std::size_t guard = 0;
  if (::pthread_getattr_default_np(&attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &stack);
    ::pthread_attr_getguardsize(&attributes, &guard);
    ::pthread_attr_destroy(&attributes);
  }
  return stack + guard;
}

std::size_t arenaReservationBytes() {
  const std::size_t arenas = arenaLimit().arenas;
  return arenas > 1 ? (arenas - 1) * kArenaBytes : 0;
}

void runOnLargeStack(const std::function<void()>& work) {
  if (!kSmallStacks || onLargeStack != nullptr) {
    work();
    return;
  }
  char* stack = takeLargeStack();
  if (stack == nullptr) {
    const int cause = errno;
    throw NoLargeStack("no stack of " + std::to_string(kLargeStackBytes >> 20) +
                       " MiB for work that recurses could be mapped (" + std::strerror(cause) +
                       "): raise the limit on address space (ulimit -v) or free memory");
  }
  StackSwitch current{&work, nullptr, {}, {}};
  ::getcontext(&current.large);
  current.large.uc_stack.ss_sp = stack;
  current.large.uc_stack.ss_size = kLargeStackBytes;
  current.large.uc_link = &current.caller;
  ::makecontext(&current.large, runSwitchedWork, 0);
  onLargeStack = &current;
  ::swapcontext(&current.caller, &current.large);
  onLargeStack = nullptr;
  giveBackLargeStack(stack);
  if (current.failure) std::rethrow_exception(current.failure);
}

}  // namespace platform
}  // namespace solvarium
