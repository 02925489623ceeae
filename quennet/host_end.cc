#include "quennet/host_end.h"

#include <dlfcn.h>

#include <algorithm>

#include "platform/process.h"
#include "quennet/brox_status.h"

namespace quennet {

namespace {

// How often a pause looks at the host's end.
constexpr long kPauseStepMs = 10;

HostEndBegunFn hostEndFunction() {
  static const HostEndBegunFn found =
      reinterpret_cast<HostEndBegunFn>(::dlsym(RTLD_DEFAULT, QUENNET_HOST_END_SYMBOL));
  return found;
}

}  // namespace

bool hostEndBegun() {
  const HostEndBegunFn endBegun = hostEndFunction();
  return endBegun != nullptr && endBegun() != 0;
}

bool pauseUnlessHostEnds(long ms) {
  for (long left = ms; left > 0; left -= kPauseStepMs) {
    if (hostEndBegun()) return false;
    solvarium::platform::sleepMilliseconds(std::min(left, kPauseStepMs));
  }
  return !hostEndBegun();
}

}  // namespace quennet
