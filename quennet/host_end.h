// The end of the process that loaded the library, as far as the library can
// learn it. A host that exports the QUENNET_HOST_* functions (the service
// does) answers whether its end has begun and makes each lock file as a file
// that its end removes, refusing once the end has begun; for any other host
// the end never begins and a lock file is the library's alone. Once the end
// has begun a status query makes no new lock file and pauses no more. Any
// thread.
#ifndef SOLVARIUM_QUENNET_HOST_END_H_
#define SOLVARIUM_QUENNET_HOST_END_H_

#include <string>

#include "quennet/brox_status.h"

namespace quennet {

// True once the host's end has begun.
bool hostEndBegun();

// Waits `ms` milliseconds; false, early, once the host's end has begun.
bool pauseUnlessHostEnds(long ms);

// Makes the file `path` with `make` (0 when made, throws nothing), as one
// that the host's end removes; false when it was not made or the host
// refused.
bool makeHostEndFile(const std::string& path, HostFileMaker make);

// Removes the file `path` made by makeHostEndFile(), then its registration.
void removeHostEndFile(const std::string& path);

}  // namespace quennet

#endif  // SOLVARIUM_QUENNET_HOST_END_H_
