// Follows the GIOP messages of one connection as its bytes arrive, however
// they are cut, and refuses the stream at the first Request or LocateRequest
// (GIOP 1.0 to 1.2) whose first message
// - gives a target that is not an object key (GIOP 1.2: a profile, a
//   reference or any other discriminator; the ORB cannot serve them), or
//   ends before its key length while fragments follow (GIOP 1.2, and a 1.1
//   LocateRequest); or
// - declares a length that the ORB would allocate as it reads the header
//   (the object key, the operation name, the service context list and each
//   context's data, the requesting principal) and that cannot be allocated
//   now: the ORB would then read that header again and again.
// Only a request's first message is looked at: what comes in its later
// fragments passes. A stream that does not start as GIOP is not followed.
// Its owner (the connection's thread) alone uses it.
#ifndef SOLVARIUM_SERVICE_GIOP_TARGET_FILTER_H_
#define SOLVARIUM_SERVICE_GIOP_TARGET_FILTER_H_

#include <cstddef>
#include <cstdint>

namespace solvarium {

class GiopTargetFilter {
 public:
  // True when `bytes` can be allocated now.
  using Allocatable = bool (*)(std::uint64_t bytes);
  // Lengths of fewer bytes are never tried.
  static constexpr std::uint64_t kLeastTried = 64 * 1024;
  // What the ORB allocates for each entry of a service context list.
  static constexpr std::uint64_t kServiceContextBytes = 32;
  // The most bytes that take() leaves to be given again: a 12-byte header
  // less one.
  static constexpr std::size_t kMostLeft = 11;

  explicit GiopTargetFilter(Allocatable allocatable) : allocatable_(allocatable) {}

  // Takes the next `size` bytes of the stream, which begin with those that
  // the last call left. Answers how many of them may reach the ORB, from the
  // first: all of them but the start of a header or number that has not
  // arrived whole (kMostLeft bytes at most), which the next call must be
  // given first; once refused(), those before the refused message's first
  // byte (none of them when it began in an earlier call). No byte of a
  // refused target or length is ever among those passed.
  std::size_t take(const unsigned char* bytes, std::size_t size);

  bool refused() const { return refused_; }

  // A refused length, as a line names it ("an object key", "bytes"); `what`
  // is null unless a length refused the stream.
  struct DeclaredLength {
    const char* what;
    const char* unit;
    std::uint32_t length;
  };
  DeclaredLength refusedLength() const;

 private:
  void startMessage(const unsigned char* header);
  // Takes the field at at_ from the `left` bytes at `bytes`; false when it
  // has not arrived whole.
  bool takeField(const unsigned char* bytes, std::size_t left);
  // Whether the ORB would allocate for `length` (a count of service contexts
  // when `contexts`), read up to `end`, and could not now.
  bool unallocatable(std::uint32_t length, bool contexts, std::uint64_t end) const;

  Allocatable allocatable_;
  std::uint64_t at_ = 0;    // bytes of the current message taken; 0: none begun
  std::uint64_t size_ = 0;  // the current message's, header included
  std::uint64_t next_ = 0;  // where its next field may begin
  const unsigned char* step_ = nullptr;  // its header fields still to come
  std::uint32_t contextsLeft_ = 0;
  bool little_ = false;
  bool fragmented_ = false;  // more fragments follow
  bool keyAhead_ = false;    // its key length is due in this message, not yet taken
  bool following_ = true;    // false once the stream is not GIOP
  bool refused_ = false;
  unsigned char refusedAt_ = 0;  // the field that refused it
  std::uint32_t refusedLength_ = 0;
};

}  // namespace solvarium

#endif  // SOLVARIUM_SERVICE_GIOP_TARGET_FILTER_H_
