// Diagnostics: the one way the service writes to stderr. Once the logger
// thread runs, a call never waits for stderr: the line goes into a bounded
// queue that the thread writes out (the only waiting write). What does not
// fit is dropped and counted; the count follows in a line of its own once
// the queue has room again. While the thread cannot be made (a limit on
// threads), each call writes its line itself and tries to make the thread
// again. Every line is capped, so client text quoted in it is too. A line
// that cannot be allocated (an address-space limit) is dropped and counted
// the same way; no call throws. Any thread may call these, with any lock
// held; the queue's lock is never held while something is allocated. Once
// the end of the process has begun (platform/end_register.h), lines of the
// threads that do not end it are dropped.
//
// Descriptors 0, 1 and 2 as the process started with them are kept
// (common/console_output.h): diagnostics go to the kept stderr, whatever
// descriptor 2 became since (a client socket may take it), and no write
// holds up the end.
#ifndef SOLVARIUM_COMMON_DIAGNOSTICS_H_
#define SOLVARIUM_COMMON_DIAGNOSTICS_H_

#include <chrono>
#include <cstddef>
#include <string>

namespace solvarium {

// Longest line kept whole; a longer one is cut there and says how long it was.
constexpr std::size_t kDiagnosticLineBytes = 400;

// Queues one printf-formatted line (a line feed is added when missing).
void diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Queues `text` as one line, cut at `maxBytes`.
void diagnosticText(const std::string& text, std::size_t maxBytes = kDiagnosticLineBytes);

// Queues `text` as diagnosticText() does, unless it is a repeat: repeats of a
// text collapse into count lines (common/repeated_lines.h), each written when
// its interval ends and, at the latest, by flushDiagnostics().
void repeatedDiagnostic(const std::string& text);

// Makes the logger thread now, as the first line would; false when it
// cannot be made.
bool startDiagnostics();

// Queues the counts of repeated lines still open, then waits up to `timeout`
// until everything queued has been written; false when stderr did not take
// it in time. For start-up failures and the exit.
bool flushDiagnostics(std::chrono::milliseconds timeout);

// Waits up to `timeout` until the lines queued so far have been written,
// without counting repeats: allocates nothing and never waits for a lock, so
// it ends by `timeout` whatever another thread holds. For an end inside a
// failing allocation.
bool drainDiagnostics(std::chrono::milliseconds timeout);

}  // namespace solvarium

#endif  // SOLVARIUM_COMMON_DIAGNOSTICS_H_
