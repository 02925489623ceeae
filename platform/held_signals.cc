/*
 * Blocks a set of signals on the calling thread and threads it makes later, keeping the earlier
 * mask for children and foreign code. A fork handler rewrites the child's mask from the forking
 * thread's, unless that thread holds a MaskKeptInChild; GivenAwayMask does the same for a scope.
 */
#include "platform/held_signals.h"

#include <pthread.h>

namespace solvarium {
namespace platform {

namespace {

// Written once by holdSignals(), before any other thread exists.
sigset_t held;
sigset_t givenAway;  // the held signals blocked here are blocked in what starts

// The forked child sees the forking thread's copy of this flag, so only that thread's setting
// counts.
thread_local bool keepMaskInChild = false;

void maskInForkedChild() {
  if (keepMaskInChild) return;
  sigset_t mask;
  maskToGiveAway(&mask);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

}  // namespace

void holdSignals(const sigset_t& signals) {
  held = signals;
  ::pthread_sigmask(SIG_BLOCK, &held, &givenAway);
  ::pthread_atfork(nullptr, nullptr, maskInForkedChild);
}

void actOnHeldSignals() { ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr); }

void maskToGiveAway(sigset_t* mask) {
  ::pthread_sigmask(SIG_SETMASK, nullptr, mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    // Other signals keep the thread's state; an error from sigismember (-1) is skipped too.
    if (sigismember(&held, signal) != 1) continue;
    if (sigismember(&givenAway, signal) == 1) {
      sigaddset(mask, signal);
    } else {
      sigdelset(mask, signal);
    }
  }
}

GivenAwayMask::GivenAwayMask() {
  sigset_t mask;
  maskToGiveAway(&mask);
  ::pthread_sigmask(SIG_SETMASK, &mask, &previous_);
}

GivenAwayMask::~GivenAwayMask() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

MaskKeptInChild::MaskKeptInChild() { keepMaskInChild = true; }

MaskKeptInChild::~MaskKeptInChild() { keepMaskInChild = false; }

}  // namespace platform
}  // namespace solvarium
