#include "platform/end_register.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace solvarium {
namespace platform {

namespace {

// Constant-initialised and never destroyed: any thread may make or end
// things at any time, while exit() runs included.
std::atomic<bool> begun{false};
std::atomic<int> makings{0};  // Makings held by every thread
std::atomic<int> finalSave{static_cast<int>(FinalSave::kNotEnded)};

thread_local int ownMakings = 0;
thread_local bool ending = false;
thread_local const char* finalSaveName = nullptr;  // on the final save's thread

std::mutex endFilesMutex;
IntrusiveList<EndFile> endFiles;  // guarded by endFilesMutex, as are its links

}  // namespace

Making::Making() : allowed_(false) {
  // Counted before the mark is read, as the end sets the mark before it
  // counts: one of the two sees the other.
  makings.fetch_add(1);
  if (!begun.load()) {
    allowed_ = true;
    ++ownMakings;
    return;
  }
  makings.fetch_sub(1);
  waitForTheEnd();
}

Making::~Making() {
  if (!allowed_) return;
  --ownMakings;
  makings.fetch_sub(1);
}

bool markTheEnd() {
  ending = true;
  return !begun.exchange(true);
}

bool endBegun() { return begun.load(); }

bool endingThread() { return ending; }

void awaitMakings(std::chrono::steady_clock::time_point deadline) {
  while (makings.load() > ownMakings && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void waitForTheEnd() {
  if (!begun.load() || ending) return;
  for (;;) ::pause();
}

void beginFinalSave(const char* name) { finalSaveName = name; }

void noteReplaced(const std::string& name) {
  if (finalSaveName == nullptr || name != finalSaveName) return;
  int notEnded = static_cast<int>(FinalSave::kNotEnded);
  finalSave.compare_exchange_strong(notEnded, static_cast<int>(FinalSave::kFileReplaced));
}

void endFinalSave(bool ok) {
  finalSaveName = nullptr;
  finalSave.store(static_cast<int>(ok ? FinalSave::kSucceeded : FinalSave::kFailed));
}

FinalSave finalSaveState() { return static_cast<FinalSave>(finalSave.load()); }

EndFile::EndFile(int dirFd, std::string name) : dirFd_(dirFd), name_(std::move(name)) {
  const std::lock_guard<std::mutex> lock(endFilesMutex);
  endFiles.pushFront(this);
}

EndFile::~EndFile() {
  const std::lock_guard<std::mutex> lock(endFilesMutex);
  endFiles.unlink(this);
}

void removeEndFiles() {
  // Under the lock: an owner that drops its file meanwhile waits, and keeps
  // its folder's descriptor open until then. Each file is removed once.
  const std::lock_guard<std::mutex> lock(endFilesMutex);
  while (const EndFile* const file = endFiles.popFront()) {
    ::unlinkat(file->dirFd_, file->name_.c_str(), 0);
  }
}

}  // namespace platform
}  // namespace solvarium
