// Follows the GIOP messages of one connection as its bytes arrive, however
// they are cut, and finds the first GIOP 1.2 Request or LocateRequest whose
// target is not an object key (a profile, a reference, or any other
// discriminator: the ORB reads them all as a reference and cannot serve
// them). A stream that does not start as GIOP is not followed. Plain state
// without calls; its owner (the connection's thread) alone uses it.
#ifndef SOLVARIUM_SERVICE_GIOP_TARGET_FILTER_H_
#define SOLVARIUM_SERVICE_GIOP_TARGET_FILTER_H_

#include <cstddef>
#include <cstdint>

namespace solvarium {

class GiopTargetFilter {
 public:
  // Takes the next `size` bytes of the stream; answers how many of them may
  // reach the ORB: all of them, or those before the first byte of a message
  // whose target is not a key, once a byte of its discriminator other than 0
  // has arrived (refused() holds from then on; no byte after it is looked
  // at). No such byte is ever among those passed.
  std::size_t take(const unsigned char* bytes, std::size_t size);

  bool refused() const { return refused_; }

 private:
  // A message's first bytes, up to the end of a GIOP 1.2 Request's target
  // discriminator (a ushort at 20; a LocateRequest's is at 16).
  static constexpr std::size_t kHeadBytes = 22;
  static constexpr std::size_t kHeaderBytes = 12;

  // The offset of the current message's target discriminator, or 0 when it
  // has none to look at; needs its 12-byte header.
  std::size_t targetOffset() const;

  unsigned char head_[kHeadBytes] = {};
  std::size_t headSeen_ = 0;   // of head_; kHeadBytes or less
  std::uint64_t bodyLeft_ = 0;  // bytes of the current message after its head
  bool following_ = true;       // false once the stream is not GIOP
  bool refused_ = false;
};

}  // namespace solvarium

#endif  // SOLVARIUM_SERVICE_GIOP_TARGET_FILTER_H_
