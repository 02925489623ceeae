/*
 * Finds the host's end functions in the process's global symbol scope and forwards to them, or
 * acts alone when the host exports none. Each lookup runs once and is kept in a function-local
 * static, so the first call from any thread fixes which host functions are used.
 */
#include "quennet/host_end.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

#include "platform/process.h"

namespace quennet {

namespace {

// How often a pause looks at the host's end.
constexpr long kPauseStepMs = 10;

// The host's function `name`, looked up once; null when it has none.
template <typename Function>
Function hostFunction(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

HostEndBegunFn hostEndFunction() {
  static const auto found = hostFunction<HostEndBegunFn>(QUENNET_HOST_END_SYMBOL);
  return found;
}

// The host's pair for end files; both or none.
struct EndFileFunctions {
  HostMakeEndFileFn make = nullptr;
  HostDropEndFileFn drop = nullptr;
};

const EndFileFunctions& endFileFunctions() {
  static const EndFileFunctions found = [] {
    EndFileFunctions functions;
    functions.make = hostFunction<HostMakeEndFileFn>(QUENNET_HOST_MAKE_END_FILE_SYMBOL);
    functions.drop = hostFunction<HostDropEndFileFn>(QUENNET_HOST_DROP_END_FILE_SYMBOL);
    // Only one of the pair found counts as neither, so no file is registered that could not be
    // unregistered.
    if (functions.make == nullptr || functions.drop == nullptr) functions = EndFileFunctions();
    return functions;
  }();
  return found;
}

}  // namespace

bool hostEndBegun() {
  const HostEndBegunFn endBegun = hostEndFunction();
  return endBegun != nullptr && endBegun() != 0;
}

// Looks before each step of at most 10 ms and once after: 25 ms sleeps 10, 10, 5 with four looks;
// 0 or less only looks.
bool pauseUnlessHostEnds(long ms) {
  for (long left = ms; left > 0; left -= kPauseStepMs) {
    if (hostEndBegun()) return false;
    solvarium::platform::sleepMilliseconds(std::min(left, kPauseStepMs));
  }
  return !hostEndBegun();
}

bool makeHostEndFile(const std::string& path, HostFileMaker make) {
  const EndFileFunctions& host = endFileFunctions();
  return (host.make != nullptr ? host.make(path.c_str(), make) : make(path.c_str())) == 0;
}

void removeHostEndFile(const std::string& path) {
  ::unlink(path.c_str());
  const EndFileFunctions& host = endFileFunctions();
  if (host.drop != nullptr) host.drop(path.c_str());
}

}  // namespace quennet
