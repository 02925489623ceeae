// The end of the process as the low layers see it: the mark "the end has
// begun", after which nothing new is made (no program, no temporary file or
// folder, no printed key), the files that the end removes, and how far the
// final save has come.
//
// A thread holds a Making while it checks the mark, makes something and
// registers it, so that the end, once it has set the mark, can wait for
// every making in flight and then undo what is registered: nothing made
// after the check escapes it. The service's exit (service/process_exit.h)
// sets the mark and undoes; any thread may make.
//
// The mark and the count of makings are atomics; the register of end files
// has a lock under which nothing allocates or waits. So any thread may end
// the process, one inside a failing allocation included, and two threads
// may undo at once.
#ifndef SOLVARIUM_PLATFORM_END_REGISTER_H_
#define SOLVARIUM_PLATFORM_END_REGISTER_H_

#include <chrono>
#include <string>

#include "platform/intrusive_list.h"

namespace solvarium {
namespace platform {

// Counts the calling thread in for its lifetime, unless the end has begun:
// then a thread that does not end the process waits here for the end (which
// ends it with the process), and an ending thread goes on, not allowed.
class Making {
 public:
  Making();
  ~Making();
  Making(const Making&) = delete;
  Making& operator=(const Making&) = delete;

  // False once the end has begun (on an ending thread): make nothing.
  bool allowed() const { return allowed_; }

 private:
  bool allowed_;
};

// Sets the mark; true for the first caller. Either way the calling thread
// ends the process from now on (endingThread()).
bool markTheEnd();

// The mark is set. Any thread.
bool endBegun();

// The calling thread has called markTheEnd().
bool endingThread();

// After markTheEnd(): waits until no other thread holds a Making, at most
// until `deadline`. The caller's own Makings are not waited for.
void awaitMakings(std::chrono::steady_clock::time_point deadline);

// Blocks for ever when the end has begun and the calling thread does not
// end the process (another thread ends it); else returns at once.
void waitForTheEnd();

// The final save of the file `name` (the kind's) runs on the calling
// thread from beginFinalSave() until endFinalSave(); meanwhile a rename onto
// that name on this thread, noted with noteReplaced() inside the rename's
// Making, records that the new file is in place. So an end that has awaited
// the makings in flight knows whether the previous file is still there.
void beginFinalSave(const char* name);
void noteReplaced(const std::string& name);
void endFinalSave(bool ok);

enum class FinalSave { kNotEnded, kFileReplaced, kSucceeded, kFailed };
// How far the final save has come. Any thread.
FinalSave finalSaveState();

// A file that the end removes, unlinkat(dirFd, name), while this object
// lives; `dirFd` must stay open as long. Make it under a Making.
class EndFile : public ListLinks<EndFile> {
 public:
  EndFile(int dirFd, std::string name);
  ~EndFile();
  EndFile(const EndFile&) = delete;
  EndFile& operator=(const EndFile&) = delete;

 private:
  friend void removeEndFiles();
  const int dirFd_;
  const std::string name_;
};

// Removes the file of every live EndFile. For the end, after awaitMakings().
void removeEndFiles();

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_END_REGISTER_H_
