// Writes to a descriptor whose reader may stop reading (a pipe, FIFO,
// terminal or socket that other processes share), so that no write waits
// longer than its caller allows: a write waits in slices, and before each the
// caller says how long it may wait now. A pipe, FIFO or terminal is written
// through a description of its own with O_NONBLOCK (reopened through
// /proc/self/fd), so the flag never reaches the description that others
// share; one that cannot be reopened (another user made it) is written
// blocking, and a timer of the writing thread interrupts the write when the
// slice ends. A socket is written with MSG_DONTWAIT; anything else as is.
// Lock-free and allocation-free: any thread, one inside a failing allocation
// included, and several at once. A writer never closes what it writes to.
#ifndef SOLVARIUM_PLATFORM_BOUNDED_WRITE_H_
#define SOLVARIUM_PLATFORM_BOUNDED_WRITE_H_

#include <atomic>
#include <cstddef>

namespace solvarium {
namespace platform {

// Milliseconds that a write may wait for room now; 0 gives up.
using WaitAllowance = int (*)(void* context);

class BoundedWriter {
 public:
  // Writes to `fd` from now on, as above; `fd` stays open as long as this
  // writer is used. Not while another thread writes.
  void open(int fd);

  // Writes `size` bytes; answers how many were written, fewer when the
  // descriptor fails or `allowance` gives up. A line (a text that ends with
  // a line feed) cut that way is ended with a line feed where room allows:
  // at once, or before the next text.
  std::size_t write(const void* data, std::size_t size, WaitAllowance allowance, void* context);

 private:
  enum class Kind { kAsIs, kOwnDescription, kShared, kSocket };

  std::size_t writeSome(const char* bytes, std::size_t size, WaitAllowance allowance,
                        void* context) const;
  bool endLine(WaitAllowance allowance, void* context);

  int fd_ = -1;
  Kind kind_ = Kind::kAsIs;
  std::atomic<bool> lineOpen_{false};  // a line was cut and has no line feed yet
};

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_BOUNDED_WRITE_H_
