#include "service/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <exception>

#include "common/console_output.h"
#include "common/diagnostics.h"
#include "platform/held_signals.h"
#include "service/process_exit.h"
#include "service/watcher_buffers.h"

namespace solvarium {

namespace {

using Clock = std::chrono::steady_clock;

// How long the orderly end may take, from the moment shutdown begins until
// the final save holds SerialCall's lock; past it, or at a second stop
// signal, the process ends with kExitCutShort.
constexpr std::chrono::seconds kStopDeadline{30};
// How often the thread looks whether shutdown has begun.
constexpr int kShutdownPollMs = 250;

// The stop signals, then those ignored with a line.
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM};
constexpr int kStopSignalCount = 4;

// The pipe between the handler and the thread. Never closed in the service:
// a signal that arrives after stop() still writes into it, never into a
// reused descriptor.
int pipeRead = -1;
volatile sig_atomic_t pipeWrite = -1;

// The service's process id; the handler speaks for no other process.
volatile sig_atomic_t servicePid = 0;

// Each signal's action at start, in the order of kSignals.
struct sigaction startActions[std::size(kSignals)];

// The signals that have the handler, for restoreSignalHandlers().
int installed[std::size(kSignals)];
std::atomic<int> installedCount{0};

const unsigned char kEndThread = 0;  // no signal has number 0

const struct sigaction& startAction(int signal) {
  std::size_t i = 0;
  while (i + 1 < std::size(kSignals) && kSignals[i] != signal) ++i;
  return startActions[i];
}

extern "C" void onSignal(int signal) {
  const int saved = errno;
  if (::getpid() != servicePid) {
    // A child made without fork()'s handlers (a raw clone): the signal acts
    // there as it would have at start.
    ::sigaction(signal, &startAction(signal), nullptr);
    if (startAction(signal).sa_handler != SIG_IGN) ::kill(::getpid(), signal);
  } else if (pipeWrite >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(pipeWrite, &byte, 1);
  }
  errno = saved;
}

// In a child forked without exec: the actions as at start, and no end of
// the pipe.
void actionsInForkedChild() {
  const int write = pipeWrite;
  pipeWrite = -1;
  const int count = installedCount.load();
  for (int i = 0; i < count; ++i) ::sigaction(installed[i], &startAction(installed[i]), nullptr);
  if (write >= 0) ::close(write);
  if (pipeRead >= 0) ::close(pipeRead);
  pipeRead = -1;
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    case SIGXCPU:
      return "SIGXCPU";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGALRM:
      return "SIGALRM";
    default:
      return "a signal";
  }
}

bool openPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  // A full pipe drops the byte instead of blocking the handler.
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  pipeRead = fds[0];
  pipeWrite = fds[1];
  return true;
}

void setAction(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other threads' calls are not interrupted
  ::sigaction(signal, &action, nullptr);
}

// Milliseconds until `deadline`, rounded up; 0 once it has passed.
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

StopSignals::StopSignals() {
  // A launcher may have blocked them before exec: they would never arrive.
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int i = 0; i < kStopSignalCount; ++i) sigaddset(&blocked, kSignals[i]);
  sigset_t held;
  sigemptyset(&held);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    const int signal = kSignals[i];
    if (::sigaction(signal, nullptr, &startActions[i]) != 0) continue;
    if (signal != SIGTERM && startActions[i].sa_handler == SIG_IGN) continue;
    handled_.push_back(signal);
    sigaddset(&held, signal);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  platform::holdSignals(held);
}

StopSignals::~StopSignals() { stop(); }

bool StopSignals::start() {
  if (thread_.joinable()) return true;
  if (pipeRead < 0 && !openPipe()) {
    solvarium::diagnostic("Start-up failed: no pipe for the stop signals: %s\n",
                          std::strerror(errno));
    return false;
  }
  if (servicePid == 0) {
    servicePid = ::getpid();
    ::pthread_atfork(nullptr, nullptr, actionsInForkedChild);
  }
  // Held in every thread until the thread acts on them.
  int count = 0;
  for (const int signal : handled_) {
    setAction(signal);
    installed[count++] = signal;
  }
  installedCount.store(count);
  try {
    thread_ = std::thread([this] { readSignals(); });
  } catch (const std::exception&) {
    solvarium::diagnostic(
        "Start-up failed: the stop signals' thread did not start: raise the limit on threads "
        "(ulimit -u) or free memory\n");
    return false;
  }
  return true;
}

void StopSignals::serve() {
  const std::lock_guard<std::mutex> lock(mutex_);
  serving_ = true;
  if (pending_) requestServiceShutdown();
}

void StopSignals::stop() {
  if (!thread_.joinable()) return;
  (void)!::write(pipeWrite, &kEndThread, 1);
  thread_.join();
}

// Reads the signals; once shutdown has begun, also keeps the deadline: a
// request that never returns keeps the event loop from ending, or keeps the
// lock from the final save.
void StopSignals::readSignals() {
  platform::actOnHeldSignals();
  bool counting = false;  // the deadline is set
  bool passed = false;    // and has passed
  Clock::time_point deadline;
  for (;;) {
    if (!counting && shutdownBegun()) {
      counting = true;
      deadline = Clock::now() + kStopDeadline;
    }
    const int timeout = passed ? -1 : counting ? millisecondsUntil(deadline) : kShutdownPollMs;
    struct pollfd ready = {pipeRead, POLLIN, 0};
    const int events = ::poll(&ready, 1, timeout);
    if (events > 0) {
      unsigned char byte = kEndThread;
      const ssize_t n = ::read(pipeRead, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || byte == kEndThread) return;
      received(byte);
    } else if (events == 0 && counting && !passed && Clock::now() >= deadline) {
      passed = true;
      if (!claimTheEnd()) continue;  // the final save runs, or the watcher ends the process
      endProcess(kExitCutShort, "Shutdown: " + heldEndCause() + " " +
                                    std::to_string(kStopDeadline.count()) +
                                    " s after shutdown began: the final save is skipped");
    }
  }
}

void StopSignals::received(int signal) {
  if (signal == SIGUSR1 || signal == SIGUSR2 || signal == SIGALRM) {
    solvarium::diagnostic("%s received: ignored\n", signalName(signal));
    return;
  }
  if (signal == SIGXCPU) {
    if (cpuLimitSeen_) return;
    cpuLimitSeen_ = true;
    if (stopping_) return;
  } else if (stopping_) {
    endAtASecondStopSignal(signalName(signal));
  }
  stopping_ = true;
  boundConsoleWaits();  // a line stuck in a full stderr gives way to this one
  solvarium::diagnostic("%s received: shutting down\n", signalName(signal));
  stopRequested();
}

void StopSignals::stopRequested() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (serving_) {
    requestServiceShutdown();
    return;
  }
  pending_ = true;  // still starting: the end waits for serve()
}

void restoreSignalHandlers() {
  const int count = installedCount.load();
  for (int i = 0; i < count; ++i) {
    struct sigaction current;
    if (::sigaction(installed[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == onSignal) continue;
    setAction(installed[i]);
    solvarium::diagnostic("The %s handler was replaced during a macro: put back\n",
                          signalName(installed[i]));
  }
}

}  // namespace solvarium
