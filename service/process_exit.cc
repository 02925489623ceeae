#include "service/process_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/console_output.h"
#include "common/diagnostics.h"
#include "platform/end_register.h"
#include "platform/process.h"
#include "platform/sanitized_build.h"
#include "platform/temp_dir.h"

// AddressSanitizer builds check for leaks at the exit: _Exit skips the check.
#if SOLVARIUM_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace solvarium {

namespace {

using Clock = std::chrono::steady_clock;

// How long the end waits for what other threads are making (a key file, a
// program's start, a run-status query), in all.
constexpr std::chrono::seconds kMakingWait{2};
// How long an end that another thread has begun is given to end the process
// before this thread ends it.
constexpr std::chrono::seconds kOtherEndWait{5};

// The deadline of every wait for makings, set by the first: the end waits
// once, whichever threads wait and how often.
std::atomic<Clock::rep> makingsDeadline{0};

void awaitMakingsOnce() {
  Clock::rep set = 0;
  const Clock::rep mine = (Clock::now() + kMakingWait).time_since_epoch().count();
  makingsDeadline.compare_exchange_strong(set, mine);  // else `set` holds the first
  platform::awaitMakings(Clock::time_point(Clock::duration(set == 0 ? mine : set)));
}

// Marks the end on this thread; when another thread marked it first, gives
// that one `wait` to end the process (it ends this thread with it).
void markTheEndOrWaitForIt(std::chrono::milliseconds wait) {
  const bool ending = platform::endingThread();
  if (platform::markTheEnd() || ending) return;
  std::this_thread::sleep_for(wait);
}

// What the process made and still owns; the programs go first, so that
// nothing writes into their folders any more. Allocates nothing, and two
// threads may run it at once.
void undoWhatTheProcessMade() {
  awaitMakingsOnce();
  platform::endStartedPrograms();
  platform::removeEndFiles();
  platform::removeLiveTempDirs(Clock::now() + std::chrono::seconds(1));
}

// The service writes stdout and stderr through console_output.h, never
// through C stdio: nothing is flushed that a full pipe could hold up.
[[noreturn]] void exitNow(ExitCode code) {
#if SOLVARIUM_ADDRESS_SANITIZER
  __lsan_do_leak_check();
#endif
  std::_Exit(code);
}

}  // namespace

bool claimTheEnd() {
  static std::atomic<bool> claimed{false};
  return !claimed.exchange(true);
}

int finishProcess(ExitCode code) {
  markTheEndOrWaitForIt(kOtherEndWait);
  undoWhatTheProcessMade();
  flushDiagnostics(kExitFlushTime);
  return code;
}

void failThreadStart(const char* thread) {
  endProcess(kExitStartFailed, std::string("Start-up failed: the ") + thread +
                                   " thread did not start: raise the limit on threads (ulimit "
                                   "-u) or free memory");
}

void endProcess(ExitCode code, const std::string& line) {
  markTheEndOrWaitForIt(kOtherEndWait);
  if (!line.empty()) diagnosticText(line);
  undoWhatTheProcessMade();
  flushDiagnostics(kExitFlushTime);
  exitNow(code);
}

void endAtASecondStopSignal(const char* signal) {
  markTheEndOrWaitForIt(std::chrono::milliseconds(0));
  // A rename of the final save in flight is noted before the choice.
  awaitMakingsOnce();
  const platform::FinalSave save = platform::finalSaveState();
  ExitCode code = kExitNormal;
  const char* what = "the final save has ended";
  if (save == platform::FinalSave::kNotEnded) {
    code = kExitCutShort;
    what = "the final save is cut short";
  } else if (save == platform::FinalSave::kFailed) {
    code = kExitFinalSaveFailed;
  }
  endProcess(code, std::string("Shutdown: a second stop signal (") + signal + "): " + what);
}

void endInsideAnAllocation(ExitCode code, const char* line) {
  markTheEndOrWaitForIt(kOtherEndWait);
  undoWhatTheProcessMade();
  drainDiagnostics(kExitFlushTime);
  writeConsole(STDERR_FILENO, line, std::strlen(line));
  exitNow(code);
}

}  // namespace solvarium
