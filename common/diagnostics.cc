#include "common/diagnostics.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <list>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "common/console_output.h"
#include "common/repeated_lines.h"
#include "platform/end_register.h"

namespace solvarium {

namespace {

// Text waiting for stderr at most; a line that does not fit is dropped.
constexpr std::size_t kQueueBytes = 256 * 1024;

using Lines = std::list<std::string>;

// One line as a node of the queue, allocated before any lock is taken.
Lines node(std::string text) {
  Lines line;
  line.push_back(std::move(text));
  return line;
}

// Once the end has begun, only the threads that end the process speak: a
// failure that the end caused elsewhere (a folder it removed) is no news.
bool silenced() { return platform::endBegun() && !platform::endingThread(); }

// The queue and its writer thread, started on first use. Never destroyed,
// so that the thread may outlive main(). Nothing is allocated while mutex_
// is held: lines come as nodes made by their callers, and the repeats of
// lines are counted under a lock of their own, never held with mutex_.
class Logger {
 public:
  // A line that could not be allocated; counted, never written.
  void lost() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (silenced()) return;
      ++lost_;
    }
    queued_.notify_one();
  }

  void add(Lines line) {
    const bool thread = startThread();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!thread && !running_) {
      // No thread to write: the caller does, in order, under the lock.
      if (!silenced()) writeConsole(STDERR_FILENO, line.front().data(), line.front().size());
      return;
    }
    addLocked(&line);
  }

  void addRepeated(std::string line) {
    std::string text;
    {
      const std::lock_guard<std::mutex> lock(repeatsMutex_);
      text = countsLocked(false);
      if (repeats_.pass(line, RepeatedLines::Clock::now())) text += line;
      noteNextEnd();
    }
    if (!text.empty()) add(node(std::move(text)));
  }

  bool start() { return startThread(); }

  // The counts and the drain share `timeout`.
  bool flush(std::chrono::milliseconds timeout) {
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = steady_clock::now() + timeout;
    bool busy = false;
    Lines counts = takeCounts(true, &busy);
    while (busy && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      counts = takeCounts(true, &busy);
    }
    if (!counts.empty()) add(std::move(counts));
    return drain(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(deadline - steady_clock::now(), steady_clock::duration::zero())));
  }

  // Looks whether everything is written until `timeout` has passed; never
  // waits for mutex_ (its holder may be what ends the process), allocates
  // nothing.
  bool drain(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      {
        const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (lock.owns_lock() && (!running_ || written())) return true;  // !running_: by callers
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  // Needs mutex_ and a running thread.
  void addLocked(Lines* line) {
    if (silenced()) return;
    const std::size_t bytes = line->front().size();
    if (queuedBytes_ + bytes > kQueueBytes) {
      ++dropped_;
      return;
    }
    lines_.splice(lines_.end(), *line);
    queuedBytes_ += bytes;
    queued_.notify_one();
  }

  // The count lines of the intervals ended by now, of every one with `all`.
  // Needs repeatsMutex_.
  std::string countsLocked(bool all) {
    std::string counts = repeats_.counts(RepeatedLines::Clock::now(), all);
    noteNextEnd();
    return counts;
  }

  // The count lines of the intervals ended by now (of every one with `all`)
  // as a node; none, with `*busy`, while another thread holds the repeats:
  // never waits for them, as their holder may be what ends the process,
  // waiting for the lines queued to be written. Not under mutex_.
  Lines takeCounts(bool all, bool* busy) {
    Lines counts;
    try {
      std::unique_lock<std::mutex> repeats(repeatsMutex_, std::try_to_lock);
      *busy = !repeats.owns_lock();
      if (*busy) return counts;
      std::string text = countsLocked(all);
      repeats.unlock();
      if (!text.empty()) counts = node(std::move(text));
    } catch (const std::bad_alloc&) {
      lost();
    }
    return counts;
  }

  // Needs repeatsMutex_: publishes when the next interval ends to the
  // writer, which reads it under mutex_ alone.
  void noteNextEnd() { nextEnd_.store(repeats_.nextEnd().time_since_epoch().count()); }

  // Needs mutex_.
  bool written() const { return lines_.empty() && dropped_ == 0 && lost_ == 0 && !writing_; }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return !lines_.empty() || dropped_ > 0 || lost_ > 0; };
    bool countsBusy = false;  // another thread held the repeats
    for (;;) {
      // Counts of repeated lines go out when their interval ends.
      using Clock = RepeatedLines::Clock;
      Clock::time_point end{Clock::duration(nextEnd_.load())};
      if (countsBusy) end = std::min(end, Clock::now() + std::chrono::milliseconds(10));
      if (end == Clock::time_point::max()) {
        queued_.wait(lock, ready);
      } else {
        queued_.wait_until(lock, end, ready);
      }
      lock.unlock();
      Lines counts = takeCounts(false, &countsBusy);
      lock.lock();
      if (!counts.empty()) addLocked(&counts);
      if (!ready()) continue;
      writing_ = true;
      // Line by line, without allocating: memory may be what ran out.
      while (!lines_.empty()) {
        {
          Lines line;
          line.splice(line.end(), lines_, lines_.begin());
          queuedBytes_ -= line.front().size();
          lock.unlock();
          writeConsole(STDERR_FILENO, line.front().data(), line.front().size());
        }
        lock.lock();
      }
      char text[160] = "";
      int used = 0;
      if (dropped_ > 0) {
        used = std::snprintf(text, sizeof text,
                             "(%llu diagnostic lines dropped: stderr did not take them in time)\n",
                             static_cast<unsigned long long>(dropped_));
      }
      if (lost_ > 0) {
        std::snprintf(text + used, sizeof text - used,
                      "(%llu diagnostic lines dropped: no memory for them)\n",
                      static_cast<unsigned long long>(lost_));
      }
      dropped_ = 0;
      lost_ = 0;
      lock.unlock();
      writeConsole(STDERR_FILENO, text, std::strlen(text));
      lock.lock();
      writing_ = false;
    }
  }

  // Makes the thread unless it runs; tried again at each line until it
  // succeeds. Not under mutex_: it allocates.
  bool startThread() {
    if (running_.load()) return true;
    bool idle = false;
    if (!starting_.compare_exchange_strong(idle, true)) {
      while (starting_.load()) std::this_thread::yield();  // another caller makes it
      return running_.load();
    }
    try {
      std::thread(&Logger::run, this).detach();
      const std::lock_guard<std::mutex> lock(mutex_);
      running_.store(true);
    } catch (const std::exception&) {
      // a limit on threads, or no memory: lines are written by their callers
    }
    starting_.store(false);
    return running_.load();
  }

  std::mutex mutex_;
  std::condition_variable queued_;   // a line or a drop to write
  Lines lines_;                      // guarded by mutex_, as are the fields up to writing_
  std::size_t queuedBytes_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint64_t lost_ = 0;  // lines that could not be allocated
  bool writing_ = false;
  std::atomic<bool> running_{false};  // the thread was made; set under mutex_
  std::atomic<bool> starting_{false};
  std::mutex repeatsMutex_;
  RepeatedLines repeats_;  // guarded by repeatsMutex_
  // repeats_.nextEnd(), written under repeatsMutex_.
  std::atomic<RepeatedLines::Clock::rep> nextEnd_{
      RepeatedLines::Clock::time_point::max().time_since_epoch().count()};
};

// Made once, on first use; `made` says so without the first use's guard.
std::atomic<Logger*> made{nullptr};

Logger& logger() {
  static Logger* const instance = [] {
    Logger* const first = new Logger;
    made.store(first);
    return first;
  }();
  return *instance;
}

// Cuts `text` at `maxBytes` and queues it as one line, as a repeatable one
// when `repeatable`.
void queueLine(const std::string& text, std::size_t maxBytes, bool repeatable = false) {
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == '\n') --length;
  std::string line;
  if (length <= maxBytes) {
    line.assign(text, 0, length);
  } else {
    std::size_t keep = maxBytes;  // not inside a UTF-8 sequence
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    line.assign(text, 0, keep);
    line += "... (" + std::to_string(length) + " bytes)";
  }
  line += '\n';
  if (repeatable) {
    logger().addRepeated(std::move(line));
  } else {
    logger().add(node(std::move(line)));
  }
}

}  // namespace

void diagnostic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  try {
    std::string text;
    if (length > 0) {
      text.resize(static_cast<std::size_t>(length) + 1);
      std::vsnprintf(&text[0], text.size(), format, again);
      text.resize(static_cast<std::size_t>(length));
    }
    if (length >= 0) queueLine(text, kDiagnosticLineBytes);
  } catch (const std::bad_alloc&) {
    logger().lost();
  }
  va_end(again);
}

void diagnosticText(const std::string& text, std::size_t maxBytes) {
  try {
    queueLine(text, maxBytes);
  } catch (const std::bad_alloc&) {
    logger().lost();
  }
}

void repeatedDiagnostic(const std::string& text) {
  try {
    queueLine(text, kDiagnosticLineBytes, true);
  } catch (const std::bad_alloc&) {
    logger().lost();
  }
}

bool startDiagnostics() { return logger().start(); }

bool flushDiagnostics(std::chrono::milliseconds timeout) { return logger().flush(timeout); }

bool drainDiagnostics(std::chrono::milliseconds timeout) {
  Logger* const instance = made.load();
  return instance == nullptr || instance->drain(timeout);
}

}  // namespace solvarium
