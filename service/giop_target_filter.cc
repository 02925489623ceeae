#include "service/giop_target_filter.h"

#include <algorithm>
#include <cstring>

namespace solvarium {

namespace {

enum : unsigned char { kRequest = 0, kLocateRequest = 3 };
constexpr unsigned char kLittleEndian = 0x01;
constexpr unsigned char kMoreFragments = 0x02;

}  // namespace

std::size_t GiopTargetFilter::targetOffset() const {
  if (head_[4] != 1 || head_[5] != 2) return 0;  // 1.0 and 1.1 name a key
  if (head_[7] == kRequest) return 20;
  return head_[7] == kLocateRequest ? 16 : 0;
}

std::size_t GiopTargetFilter::take(const unsigned char* bytes, std::size_t size) {
  if (refused_) return 0;
  std::size_t at = 0;
  std::size_t messageStart = 0;  // in `bytes`; 0 for a message begun before them
  while (following_ && at < size) {
    if (bodyLeft_ > 0) {
      const std::uint64_t skipped = std::min<std::uint64_t>(bodyLeft_, size - at);
      at += static_cast<std::size_t>(skipped);
      bodyLeft_ -= skipped;
      continue;
    }
    if (headSeen_ == 0) messageStart = at;
    head_[headSeen_++] = bytes[at++];
    if (headSeen_ == 4 && std::memcmp(head_, "GIOP", 4) != 0) following_ = false;
    if (headSeen_ < kHeaderBytes) continue;
    std::uint64_t body = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned char octet = head_[(head_[6] & kLittleEndian) != 0 ? 11 - i : 8 + i];
      body = body << 8 | octet;
    }
    const std::size_t target = targetOffset();
    std::size_t headEnd = kHeaderBytes;
    if (target != 0 && body >= target + 2 - kHeaderBytes) {
      headEnd = target + 2;
    } else if (target != 0 && (head_[6] & kMoreFragments) != 0) {
      refused_ = true;  // the target would come in a later fragment
    }
    // Either byte of the discriminator other than 0: refused as it comes.
    if (headEnd > kHeaderBytes && headSeen_ > target && head_[headSeen_ - 1] != 0) refused_ = true;
    if (refused_) return messageStart;
    if (headSeen_ < headEnd) continue;
    bodyLeft_ = body - (headEnd - kHeaderBytes);
    headSeen_ = 0;
  }
  return size;
}

}  // namespace solvarium
