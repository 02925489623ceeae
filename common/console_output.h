// Standard output and standard error as the process started with them: kept
// on private close-on-exec descriptors above 2 (a macro may close 0-2, and a
// client connection may then take them), and written so that no write holds
// up the end of the process, whoever made the pipe, FIFO or terminal
// (platform/bounded_write.h). Until a stop, shutdown or the end begins, a
// write waits for its reader as long as it takes (in slices, looking again
// each time); from then on it waits at most kEndingWriteWait for room and
// drops the rest, ending a line so cut with a line feed where room allows.
// Lock-free and allocation-free: any thread, one inside a failing allocation
// included.
#ifndef SOLVARIUM_COMMON_CONSOLE_OUTPUT_H_
#define SOLVARIUM_COMMON_CONSOLE_OUTPUT_H_

#include <chrono>
#include <cstddef>
#include <string>

namespace solvarium {

constexpr std::chrono::milliseconds kEndingWriteWait{250};

// Keeps descriptors 0, 1 and 2 as they are now; the first call does, any
// later one waits for it. Every function below calls it. Call it at start,
// before a macro can run; else the first diagnostic or printed line does.
void keepConsoleDescriptors();

// Puts the kept descriptor back on each of 0, 1 and 2 that was closed or
// now refers to another file; a socket there is left alone, as it may be a
// connection that the ORB accepted meanwhile.
void restoreStandardDescriptors();

// Writes `size` bytes to the kept stdout (1) or stderr (2) as above; false
// when the descriptor is closed or broken, or the rest was dropped.
bool writeConsole(int fd, const void* data, std::size_t size);
bool writeConsole(int fd, const std::string& text);

// A stop signal came or shutdown has begun: writes from now on, and those
// waiting now, wait as at the end.
void boundConsoleWaits();

}  // namespace solvarium

#endif  // SOLVARIUM_COMMON_CONSOLE_OUTPUT_H_
