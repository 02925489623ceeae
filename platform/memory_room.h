// Whether a block of memory can be had now, without keeping it: a trial
// mapping, as malloc makes for a large block, which the address-space limit
// (ulimit -v) and the kernel's overcommit rule allow or refuse. Any thread
// may call it.
#ifndef SOLVARIUM_PLATFORM_MEMORY_ROOM_H_
#define SOLVARIUM_PLATFORM_MEMORY_ROOM_H_

#include <cstdint>

namespace solvarium {
namespace platform {

// True when `bytes` (1 or more) could be mapped now; maps and unmaps them,
// touching nothing.
bool canMapNow(std::uint64_t bytes);

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_MEMORY_ROOM_H_
