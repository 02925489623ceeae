// POSIX twin of _tempnam: a private temporary directory, removed with its
// contents when the object goes out of scope.
#ifndef SOLVARIUM_PLATFORM_TEMP_DIR_H_
#define SOLVARIUM_PLATFORM_TEMP_DIR_H_

#include <chrono>
#include <string>

#include "platform/intrusive_list.h"

namespace solvarium {
namespace platform {

// Every live TempDir is listed, so that the end of the process removes it
// (removeLiveTempDirs()). The list's lock is never held while anything is
// allocated or while a thread waits for another.
class TempDir : public ListLinks<TempDir> {
 public:
  // Creates the directory with mkdtemp under $TMP, else $TMPDIR, else /tmp.
  // Once the end of the process has begun (end_register.h), none is made:
  // the calling thread waits for the end.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string error_;
};

// Removes every live TempDir's tree until `deadline`; what is left then is
// removed by a process that outlives this one (detached_process.h), which
// the caller does not wait for. Allocates nothing. For the end of the
// process, once its end has begun and its programs have ended; two threads
// may call it at once.
void removeLiveTempDirs(std::chrono::steady_clock::time_point deadline);

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_TEMP_DIR_H_
