#include "common/console_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/bounded_write.h"
#include "platform/end_register.h"

namespace solvarium {

namespace {

using Clock = std::chrono::steady_clock;

// How long a write waits for room before it looks again whether the end
// has begun.
constexpr int kSliceMs = 100;

struct Console {
  int kept = -1;  // the descriptor as at start; -1: closed then
  platform::BoundedWriter writer;
};

// Constant-initialised, set once by keepConsoleDescriptors().
Console consoles[3];
std::atomic<int> keeping{0};  // 0: not kept, 1: being kept, 2: kept
std::atomic<bool> bounded{false};

bool ending() { return bounded.load() || platform::endBegun(); }

// Until the end: a slice at a time, for ever; from then on, kEndingWriteWait
// in all. `context` is the write's deadline.
int waitAllowed(void* context) {
  Clock::time_point& giveUp = *static_cast<Clock::time_point*>(context);
  if (giveUp == Clock::time_point::max() && ending()) giveUp = Clock::now() + kEndingWriteWait;
  if (giveUp == Clock::time_point::max()) return kSliceMs;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, kSliceMs)) : 0;
}

}  // namespace

void keepConsoleDescriptors() {
  int state = 0;
  if (keeping.compare_exchange_strong(state, 1)) {
    for (int fd = 0; fd < 3; ++fd) {
      Console& console = consoles[fd];
      console.kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (fd > 0) console.writer.open(console.kept);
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
  Console& console = consoles[fd];
  if (console.kept < 0) return false;
  Clock::time_point giveUp = Clock::time_point::max();
  return console.writer.write(data, size, waitAllowed, &giveUp) == size;
}

bool writeConsole(int fd, const std::string& text) {
  return writeConsole(fd, text.data(), text.size());
}

void boundConsoleWaits() { bounded.store(true); }

}  // namespace solvarium
