#include "service/giop_target_filter.h"

#include <algorithm>
#include <cstring>

#include "common/message_limits.h"

namespace solvarium {

namespace {

// The fields of a request header.
enum Step : unsigned char {
  kEnd,
  kOctet,
  kReserved,  // three octets
  kUlong,
  kTarget,     // a ushort: 0 names an object key
  kObjectKey,  // from here on a length, or a count, that the ORB allocates
  kOperation,
  kContexts,
  kContextData,
  kPrincipal,
  kContextId,
};

// The fields after a message's 12-byte header, as the ORB reads them.
constexpr unsigned char kRequest10[] = {kContexts, kContextId, kContextData, kUlong,    kOctet,
                                        kObjectKey, kOperation, kPrincipal,  kEnd};
constexpr unsigned char kRequest12[] = {kUlong,     kOctet,    kReserved,  kTarget,      kObjectKey,
                                        kOperation, kContexts, kContextId, kContextData, kEnd};
constexpr unsigned char kLocateRequest10[] = {kUlong, kObjectKey, kEnd};
constexpr unsigned char kLocateRequest12[] = {kUlong, kTarget, kObjectKey, kEnd};

enum : unsigned char { kRequest = 0, kLocateRequest = 3 };
constexpr unsigned char kLittleEndian = 0x01;
constexpr unsigned char kMoreFragments = 0x02;
constexpr std::size_t kHeaderBytes = 12;
// A little more than the ORB asks for: its array and block headers.
constexpr std::uint64_t kSlackBytes = 4096;

std::uint64_t widthOf(Step step) {
  switch (step) {
    case kEnd: return 0;
    case kOctet: return 1;
    case kTarget: return 2;
    case kReserved: return 3;
    default: return 4;
  }
}

std::uint32_t numberAt(const unsigned char* bytes, std::uint64_t width, bool little) {
  std::uint32_t value = 0;
  for (std::uint64_t i = 0; i < width; ++i) value = value << 8 | bytes[little ? width - 1 - i : i];
  return value;
}

}  // namespace

void GiopTargetFilter::startMessage(const unsigned char* header) {
  if (std::memcmp(header, "GIOP", 4) != 0) {
    following_ = false;
    return;
  }
  const unsigned char minor = header[5];
  little_ = (header[6] & kLittleEndian) != 0;
  fragmented_ = minor >= 1 && (header[6] & kMoreFragments) != 0;
  // A LocateRequest that the ORB finds no key in keeps its connection open.
  keyAhead_ = minor == 2 || (minor == 1 && header[7] == kLocateRequest);
  at_ = kHeaderBytes;
  size_ = kHeaderBytes + numberAt(header + 8, 4, little_);
  step_ = nullptr;
  if (header[4] == 1 && minor <= 2 && header[7] == kRequest) {
    step_ = minor == 2 ? kRequest12 : kRequest10;
  } else if (header[4] == 1 && minor <= 2 && header[7] == kLocateRequest) {
    step_ = minor == 2 ? kLocateRequest12 : kLocateRequest10;
  }
  next_ = step_ != nullptr ? at_ : size_;
}

bool GiopTargetFilter::unallocatable(std::uint32_t length, bool contexts, std::uint64_t end) const {
  // A length beyond what the message can still hold is refused by the ORB
  // without allocating.
  const std::uint64_t most = fragmented_ ? kMaxGiopMessageBytes : size_;
  if (length > (most > end ? most - end : 0)) return false;
  const std::uint64_t bytes = std::uint64_t{length} * (contexts ? kServiceContextBytes : 1);
  return bytes >= kLeastTried && !allocatable_(bytes + kSlackBytes);
}

bool GiopTargetFilter::takeField(const unsigned char* bytes, std::size_t left) {
  const Step step = static_cast<Step>(*step_);
  const std::uint64_t width = widthOf(step);
  std::uint64_t start = at_;
  if (width == 2 || width == 4) start = (at_ + width - 1) / width * width;  // aligned
  const std::uint64_t end = start + width;
  if (step == kEnd || end > size_) {
    next_ = size_;  // the rest comes in later fragments, or the ORB refuses it
    return true;
  }
  if (end - at_ > left) return false;
  const std::uint32_t value = numberAt(bytes + (start - at_), width, little_);
  at_ = end;
  refusedAt_ = step;
  if (step == kTarget) refused_ = value != 0;
  if (step >= kObjectKey && step <= kPrincipal) {
    refused_ = unallocatable(value, step == kContexts, end);
    refusedLength_ = value;
    if (step != kContexts) next_ = std::min(size_, end + value);  // its content
    keyAhead_ = keyAhead_ && step != kObjectKey;
  }
  if (step == kContexts) {
    contextsLeft_ = value;
    if (value == 0) step_ += 2;  // no id nor data
  }
  if (step == kContextData && --contextsLeft_ > 0) {
    --step_;  // the next context's id
  } else {
    ++step_;
  }
  return true;
}

std::size_t GiopTargetFilter::take(const unsigned char* bytes, std::size_t size) {
  if (refused_) return 0;
  std::size_t done = 0;
  std::size_t messageStart = 0;  // in `bytes`; 0 for a message begun before them
  while (following_ && done < size) {
    const std::size_t left = size - done;
    if (at_ == 0) {
      if (left < kHeaderBytes) return done;
      messageStart = done;
      startMessage(bytes + done);
      if (!following_) return size;
      done += kHeaderBytes;
    } else if (at_ < next_) {
      const std::uint64_t skipped = std::min<std::uint64_t>(next_ - at_, left);
      at_ += skipped;
      done += static_cast<std::size_t>(skipped);
    } else {
      const std::uint64_t before = at_;
      if (!takeField(bytes + done, left)) return done;
      if (refused_) return messageStart;
      done += static_cast<std::size_t>(at_ - before);
    }
    if (at_ == size_) {
      // A GIOP 1.2 request, or a 1.1 LocateRequest, must give its target
      // and key length in its first message.
      if (step_ != nullptr && fragmented_ && keyAhead_) {
        refused_ = true;
        refusedAt_ = kTarget;
        return messageStart;
      }
      at_ = 0;
    }
  }
  return size;
}

GiopTargetFilter::DeclaredLength GiopTargetFilter::refusedLength() const {
  static const char* const kWhat[] = {"an object key", "an operation name", "a service context list",
                                      "a service context", "a requesting principal"};
  const bool length = refused_ && refusedAt_ >= kObjectKey && refusedAt_ <= kPrincipal;
  return {length ? kWhat[refusedAt_ - kObjectKey] : nullptr,
          refusedAt_ == kContexts ? "entries" : "bytes", refusedLength_};
}

}  // namespace solvarium
