/*
 * During start-up, turns a failed allocation into one line and an exit with kExitStartFailed.
 * watchStartupMemory maps a 1 MiB reserve of address space and installs failStartOutOfMemory as
 * the new-handler, which unmaps the reserve so the exit has address space to work in.
 * endStartupMemoryWatch removes both.
 */
#include "service/startup_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <new>

#include "service/process_exit.h"

namespace solvarium {

namespace {

// Room for the line and the end of the process.
constexpr std::size_t kReserveBytes = 1 << 20;

std::atomic<void*> reserve{nullptr};

void releaseReserve() {
  // exchange hands the block to one caller only, so it is unmapped at most once even when the
  // handler and endStartupMemoryWatch both run.
  if (void* block = reserve.exchange(nullptr)) ::munmap(block, kReserveBytes);
}

}  // namespace

void watchStartupMemory() {
  void* block = ::mmap(nullptr, kReserveBytes, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) failStartOutOfMemory();
  reserve = block;
  std::set_new_handler(failStartOutOfMemory);
}

void endStartupMemoryWatch() {
  std::set_new_handler(nullptr);
  releaseReserve();
}

bool startupMemoryWatched() { return std::get_new_handler() == &failStartOutOfMemory; }

void failStartOutOfMemory() {
  std::set_new_handler(nullptr);  // another failing allocation throws
  releaseReserve();
  endInsideAnAllocation(kExitStartFailed,
                        "Start-up failed: out of memory: raise the limit on address space "
                        "(ulimit -v) or free memory\n");
}

}  // namespace solvarium
