/*
 * Maps an anonymous block and unmaps it at once; the answer holds only for this moment.
 */
#include "platform/memory_room.h"

#include <sys/mman.h>

#include <cstddef>
#include <limits>

namespace solvarium {
namespace platform {

bool canMapNow(std::uint64_t bytes) {
  // Zero and sizes past half the address range are refused without mapping.
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) return false;
  const std::size_t size = static_cast<std::size_t>(bytes);
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  ::munmap(block, size);
  return true;
}

}  // namespace platform
}  // namespace solvarium
