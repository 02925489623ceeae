/*
 * Holds the texts that threads share under a lock, and the process's shutdown state.
 * requestServiceShutdown() marks shutdown as begun and wakes every thread blocked in
 * awaitShutdownRequest(). shutdownBegun() lets other threads poll that mark without the lock.
 * heldEndCause() names what still holds up the end by checking running requests first, then
 * whether markOrbShutDown() has been called.
 */
#include "service/watcher_buffers.h"

#include <atomic>
#include <condition_variable>

#include "common/console_output.h"
#include "service/servant_poa.h"

namespace solvarium {

void SharedText::set(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_ = text;
}

std::string SharedText::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

bool SharedText::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_.empty();
}

void SharedText::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.clear();
}

SharedText& solverUnitKeyBuffer() {
  static SharedText buffer;
  return buffer;
}

SharedText& solverPidBuffer() {
  static SharedText buffer;
  return buffer;
}

namespace {

// begun and orbShutDown are atomics so they can be read without the mutex; request is what the
// wait tests, so a notify sent before a thread starts waiting is not lost.
struct ShutdownState {
  std::atomic<bool> begun{false};
  std::atomic<bool> orbShutDown{false};
  std::mutex mutex;
  std::condition_variable requested;
  bool request = false;  // guarded by mutex
};

// Never destroyed: a request may still ask after exit() has begun.
ShutdownState& shutdownState() {
  static ShutdownState* const state = new ShutdownState;
  return *state;
}

}  // namespace

bool shutdownBegun() { return shutdownState().begun.load(); }

void requestServiceShutdown() {
  ShutdownState& state = shutdownState();
  // Set before the lock is taken, so shutdownBegun() turns true even while another thread holds
  // the mutex.
  state.begun.store(true);
  boundConsoleWaits();  // a full stdout holds up no end
  {
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.request = true;
  }
  state.requested.notify_all();
}

void awaitShutdownRequest() {
  ShutdownState& state = shutdownState();
  std::unique_lock<std::mutex> lock(state.mutex);
  // The predicate guards against spurious wake-ups; once request is true it stays true, so later
  // callers return at once.
  state.requested.wait(lock, [&state] { return state.request; });
}

void markOrbShutDown() { shutdownState().orbShutDown.store(true); }

std::string heldEndCause() {
  // The order decides the answer: a running request is named even when the ORB's shutdown has not
  // ended either.
  if (requestsInProgress() > 0) return "a request still runs";
  if (!shutdownState().orbShutDown.load()) return "the ORB's shutdown has not ended";
  return "a call of the solver watcher still runs";  // the only other holder of the lock
}

}  // namespace solvarium
