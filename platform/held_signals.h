// Signals held back from every thread but the one that acts on them (a
// thread in a slow write or fsync would take one and act only once the call
// returns), and the mask that whatever starts from the process gets instead:
// programs, children forked without exec, foreign code and its threads.
// holdSignals() once, on the main thread before any other thread exists; the
// rest on any thread.
#ifndef SOLVARIUM_PLATFORM_HELD_SIGNALS_H_
#define SOLVARIUM_PLATFORM_HELD_SIGNALS_H_

#include <signal.h>

namespace solvarium {
namespace platform {

// Blocks `held` in the calling thread, which every thread made later
// inherits, and notes the mask the thread had as the one to give away. From
// then on a child forked without exec starts with the held signals as given
// away (other signals as its thread had them).
void holdSignals(const sigset_t& held);

// Unblocks the held signals in the calling thread, the one that acts on them.
void actOnHeldSignals();

// The calling thread's mask, with the held signals as given away.
// Async-signal-safe.
void maskToGiveAway(sigset_t* mask);

// While it lives, the calling thread has the mask to give away, so that what
// foreign code starts by any route (a macro's subprocess, its threads)
// inherits it.
class GivenAwayMask {
 public:
  GivenAwayMask();
  ~GivenAwayMask();
  GivenAwayMask(const GivenAwayMask&) = delete;
  GivenAwayMask& operator=(const GivenAwayMask&) = delete;

 private:
  sigset_t previous_;
};

// While it lives, a child that the calling thread forks keeps the thread's
// mask as it is (the task kept for the end blocks every signal).
class MaskKeptInChild {
 public:
  MaskKeptInChild();
  ~MaskKeptInChild();
  MaskKeptInChild(const MaskKeptInChild&) = delete;
  MaskKeptInChild& operator=(const MaskKeptInChild&) = delete;
};

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_HELD_SIGNALS_H_
