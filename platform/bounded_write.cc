#include "platform/bounded_write.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace solvarium {
namespace platform {

namespace {

// The real-time signal that ends a slice of a blocking write; nothing else
// of the process uses it.
int sliceSignal() { return SIGRTMIN + 4; }

extern "C" void onSliceEnd(int) {}

// Its handler, put back when foreign code replaced it; without SA_RESTART,
// so that the write returns.
bool sliceHandlerInstalled() {
  struct sigaction current;
  if (::sigaction(sliceSignal(), nullptr, &current) != 0) return false;
  if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == onSliceEnd) return true;
  struct sigaction action = {};
  action.sa_handler = onSliceEnd;
  sigemptyset(&action.sa_mask);
  return ::sigaction(sliceSignal(), &action, nullptr) == 0;
}

// A timer of the calling thread whose signal interrupts its calls while this
// lives; outside that, the signal is blocked, and one still pending at the
// end is taken, so that no stray one interrupts a later call.
class SliceTimer {
 public:
  SliceTimer() {
    sigemptyset(&own_);
    sigaddset(&own_, sliceSignal());
    ::pthread_sigmask(SIG_BLOCK, &own_, &previous_);
    if (!sliceHandlerInstalled()) return;
    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = sliceSignal();
    event._sigev_un._tid = ::gettid();
    made_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    if (made_) ::pthread_sigmask(SIG_UNBLOCK, &own_, nullptr);
  }
  ~SliceTimer() {
    ::pthread_sigmask(SIG_BLOCK, &own_, nullptr);
    if (made_) ::timer_delete(timer_);
    const struct timespec now = {0, 0};
    while (::sigtimedwait(&own_, nullptr, &now) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SliceTimer(const SliceTimer&) = delete;
  SliceTimer& operator=(const SliceTimer&) = delete;

  // The signal comes in `ms`, and every `ms` after (one that comes before the
  // call it was meant for costs one slice more); false without a timer.
  bool arm(int ms) {
    const struct timespec slice = {ms / 1000, (ms % 1000) * 1000000L};
    const struct itimerspec spec = {slice, slice};
    return made_ && ::timer_settime(timer_, 0, &spec, nullptr) == 0;
  }

 private:
  sigset_t own_;
  sigset_t previous_;
  timer_t timer_{};
  bool made_ = false;
};

// Room to write appeared within `ms`.
bool roomWithin(int fd, int ms) {
  struct pollfd room = {fd, POLLOUT, 0};
  return ::poll(&room, 1, ms) > 0;
}

int noWait(void*) { return 0; }

}  // namespace

void BoundedWriter::open(int fd) {
  fd_ = fd;
  kind_ = Kind::kAsIs;
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) kind_ = Kind::kSocket;
  if (!S_ISFIFO(st.st_mode) && !::isatty(fd)) return;
  kind_ = Kind::kShared;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int reopened = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (reopened < 0) return;
  const int above = ::fcntl(reopened, F_DUPFD_CLOEXEC, 3);  // 0-2 may be closed
  ::close(reopened);
  if (above < 0) return;
  fd_ = above;
  kind_ = Kind::kOwnDescription;
}

std::size_t BoundedWriter::write(const void* data, std::size_t size, WaitAllowance allowance,
                                 void* context) {
  const char* const bytes = static_cast<const char*>(data);
  if (size == 0 || (lineOpen_.load() && !endLine(allowance, context))) return 0;
  const std::size_t done = writeSome(bytes, size, allowance, context);
  if (done > 0 && done < size && bytes[done - 1] != '\n' && bytes[size - 1] == '\n') {
    lineOpen_.store(true);
    endLine(noWait, nullptr);
  }
  return done;
}

bool BoundedWriter::endLine(WaitAllowance allowance, void* context) {
  if (writeSome("\n", 1, allowance, context) != 1) return false;
  lineOpen_.store(false);
  return true;
}

std::size_t BoundedWriter::writeSome(const char* bytes, std::size_t size, WaitAllowance allowance,
                                     void* context) const {
  std::optional<SliceTimer> timer;  // for a shared blocking description only
  std::size_t done = 0;
  while (done < size) {
    std::size_t piece = size - done;
    if (kind_ == Kind::kShared) {
      const int wait = allowance(context);
      if (wait > 0 && !timer) timer.emplace();
      if (wait <= 0 || !timer->arm(wait)) {
        // No timer: only what room allows, in a piece that a pipe takes whole.
        if (!roomWithin(fd_, wait)) {
          if (wait <= 0) break;
          continue;
        }
        piece = std::min<std::size_t>(piece, PIPE_BUF);
      }
    }
    const ssize_t n = kind_ == Kind::kSocket
                          ? ::send(fd_, bytes + done, piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                          : ::write(fd_, bytes + done, piece);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
    const int wait = allowance(context);
    if (wait <= 0) break;
    roomWithin(fd_, wait);
  }
  return done;
}

}  // namespace platform
}  // namespace solvarium
