#include "common/console_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/end_register.h"

namespace solvarium {

namespace {

using Clock = std::chrono::steady_clock;

// How long a write waits for room before it looks again whether the end
// has begun.
constexpr int kSliceMs = 100;

struct Console {
  int kept = -1;   // the descriptor as at start; -1: closed then
  int write = -1;  // what writes go to: `kept`, or a reopened non-blocking one
  bool socket = false;
};

// Constant-initialised, set once by keepConsoleDescriptors().
Console consoles[3];
std::atomic<int> keeping{0};  // 0: not kept, 1: being kept, 2: kept
std::atomic<bool> bounded{false};

// A description of its own with O_NONBLOCK for a pipe, FIFO or terminal;
// `kept` itself for the rest or when it cannot be reopened.
int writableWithoutWaiting(int kept, bool* socket) {
  struct stat st;
  if (::fstat(kept, &st) != 0) return kept;
  *socket = S_ISSOCK(st.st_mode);
  if (!S_ISFIFO(st.st_mode) && !::isatty(kept)) return kept;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", kept);
  const int reopened = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (reopened < 0) return kept;
  const int above = ::fcntl(reopened, F_DUPFD_CLOEXEC, 3);  // 0-2 may be closed
  ::close(reopened);
  return above >= 0 ? above : kept;
}

bool ending() { return bounded.load() || platform::endBegun(); }

}  // namespace

void keepConsoleDescriptors() {
  int state = 0;
  if (keeping.compare_exchange_strong(state, 1)) {
    for (int fd = 0; fd < 3; ++fd) {
      Console& console = consoles[fd];
      console.kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      console.write = console.kept;
      if (fd > 0 && console.kept >= 0) {
        console.write = writableWithoutWaiting(console.kept, &console.socket);
      }
    }
    keeping.store(2);
    return;
  }
  while (keeping.load() != 2) std::this_thread::yield();
}

void restoreStandardDescriptors() {
  keepConsoleDescriptors();
  for (int fd = 0; fd < 3; ++fd) {
    const int kept = consoles[fd].kept;
    struct stat was;
    struct stat now;
    if (kept < 0 || ::fstat(kept, &was) != 0) continue;
    if (::fstat(fd, &now) != 0 ||
        ((now.st_dev != was.st_dev || now.st_ino != was.st_ino) && !S_ISSOCK(now.st_mode))) {
      ::dup2(kept, fd);
    }
  }
}

bool writeConsole(int fd, const void* data, std::size_t size) {
  keepConsoleDescriptors();
  const Console& console = consoles[fd];
  if (console.write < 0) return false;
  const char* const bytes = static_cast<const char*>(data);
  Clock::time_point giveUp = Clock::time_point::max();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = console.socket ? ::send(console.write, bytes + done, size - done,
                                              MSG_DONTWAIT | MSG_NOSIGNAL)
                                     : ::write(console.write, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (giveUp == Clock::time_point::max() && ending()) giveUp = Clock::now() + kEndingWriteWait;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()).count();
    if (left <= 0) return false;
    struct pollfd room = {console.write, POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
  }
  return true;
}

bool writeConsole(int fd, const std::string& text) {
  return writeConsole(fd, text.data(), text.size());
}

void boundConsoleWaits() { bounded.store(true); }

}  // namespace solvarium
