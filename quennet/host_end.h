// The end of the process that loaded the library, as far as the library can
// learn it: a host that exports QUENNET_HOST_END_SYMBOL (the service does)
// answers whether its end has begun; for any other host it never has. Once
// it has, a status query makes no new lock file and pauses no more, so that
// the host's end, which waits a short while for the query, finds every lock
// file of the query removed. Any thread.
#ifndef SOLVARIUM_QUENNET_HOST_END_H_
#define SOLVARIUM_QUENNET_HOST_END_H_

namespace quennet {

// True once the host's end has begun.
bool hostEndBegun();

// Waits `ms` milliseconds; false, early, once the host's end has begun.
bool pauseUnlessHostEnds(long ms);

}  // namespace quennet

#endif  // SOLVARIUM_QUENNET_HOST_END_H_
