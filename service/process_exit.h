// Ending the process, by every route: the exit codes, the one party that
// ends an orderly end that is held up, and the exit itself. The exit begins
// the end (platform/end_register.h: from then on nothing new is made, and a
// thread that would make something waits for the end), waits a short while
// for what is being made, then undoes what the process made and still owns:
// its programs' groups (killed), its temporary files, the files registered
// to go at the end (a run folder's lock, say) and its temporary folders.
// Every wait of an end is bounded, no write to stdout or stderr holds it up
// (common/console_output.h), and the undo takes no lock that a thread holds
// while it allocates or waits: when another thread has begun the end, one
// that ends the process too gives it a few seconds, then undoes again and
// ends the process itself.
#ifndef SOLVARIUM_SERVICE_PROCESS_EXIT_H_
#define SOLVARIUM_SERVICE_PROCESS_EXIT_H_

#include <chrono>
#include <string>

namespace solvarium {

enum ExitCode : int {
  // A shutdown call, a stop signal or the watcher; --help, --version; no kind.
  kExitNormal = 0,
  // Start-up failed ("Start-up failed: ..." on stderr).
  kExitStartFailed = 1,
  // The stop deadline passed or a second stop signal came: no final save.
  kExitCutShort = 3,
  // The final save failed: the previous file of the save stays.
  kExitFinalSaveFailed = 4,
};

// How long the exit waits for queued diagnostics to reach stderr.
constexpr std::chrono::milliseconds kExitFlushTime{1000};

// Once shutdown may have begun, one party ends the process: the final save
// once it holds SerialCall's lock, or the one that gives up waiting for that
// lock (the stop deadline; the watcher when the solver has gone). True for
// the first caller only; a later one leaves the end to the first.
bool claimTheEnd();

// The orderly end on the main thread, once the servants are done: begins the
// end and undoes what the process made, flushes the diagnostics, and answers
// `code` for main() to return. An end that another thread has begun is
// given a few seconds first (see above).
int finishProcess(ExitCode code);

// A thread the service cannot do without did not start: it could neither
// serve, stop nor speak, so the process ends with kExitStartFailed and one
// line naming `thread` ("the ORB's"), before any key is published.
[[noreturn]] void failThreadStart(const char* thread);

// Begins the end, writes `line` (when not empty) to stderr, undoes what the
// process made, flushes the diagnostics (for at most
// kExitFlushTime) and ends the process at once with `code`, without running
// static destructors while the ORB's threads run. AddressSanitizer builds
// first run the leak check that exit would run.
[[noreturn]] void endProcess(ExitCode code, const std::string& line = std::string());

// The end at a second stop signal, at once at any stage, also when another
// thread has begun the end: once the makings in flight are done, exit code 3
// and "Shutdown: a second stop signal (<signal>): the final save is cut
// short" while the final save's file keeps its previous content; once the
// final save has put its file in place or ended, "...: the final save has
// ended" and 0, or 4 when that save failed.
[[noreturn]] void endAtASecondStopSignal(const char* signal);

// The end inside a failing allocation, under whatever lock its caller holds:
// as endProcess(), but it allocates nothing, takes no lock that a thread
// holds while it allocates, and writes `line` (a whole line) to stderr
// itself once the lines queued before have been written.
[[noreturn]] void endInsideAnAllocation(ExitCode code, const char* line);

}  // namespace solvarium

#endif  // SOLVARIUM_SERVICE_PROCESS_EXIT_H_
