#include "service/giop_target_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/raw_giop.h"

namespace solvarium_test {
namespace {

constexpr uint32_t kHuge = 1U << 30;

bool belowOneMiB(uint64_t bytes) { return bytes < (1U << 20); }

// A GIOP 1.`minor` Request (Locate: a LocateRequest) whose lengths are `key`, `op`, a list of
// `count` contexts of `data` bytes each and `principal`, in the version's order, cut after the
// first of kHuge; a cut message declares its size as if the content followed, unless fragmented.
std::string request(uint8_t minor, uint32_t key, uint32_t op = 2, uint32_t count = 1,
                    uint32_t data = 3, uint32_t principal = 0, bool fragmented = false, bool locate = false) {
  CdrWriter w;
  w.bytes().assign(12, '\0');
  bool cut = false;
  const auto length = [&](uint32_t n) {
    if (!cut) w.ulong(n), cut = n == kHuge, w.bytes().append(cut ? 0 : n, 'x');
  };
  const auto contexts = [&] {
    if (!cut) w.ulong(count), cut = count >= 1U << 16;
    for (uint32_t i = 0; i < count && !cut; ++i) w.ulong(7), length(data);
  };
  if (minor < 2 && !locate) contexts();
  if (!cut) w.ulong(1);  // request id
  if (!cut && !locate) minor < 2 ? w.octet(1) : w.ulong(3);  // response (1.2: flags, reserved)
  if (minor == 2) w.ushort(0);
  length(key);
  if (!locate) length(op), minor < 2 ? length(principal) : contexts();
  std::string& bytes = w.bytes();
  const uint32_t size = static_cast<uint32_t>(bytes.size() - 12) + (cut && !fragmented ? kHuge : 0);
  bytes.replace(0, 8, std::string("GIOP\1") + char(minor) + char(fragmented ? 3 : 1) + char(locate ? 3 : 0));
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>(size >> (8 * i));
  return bytes;
}

// Gives `stream` to `filter` in pieces of `chunk` bytes, each after what the last call left, as
// the connection's reads do; answers how many bytes passed.
std::size_t feed(solvarium::GiopTargetFilter& filter, const std::string& stream, std::size_t chunk) {
  std::string left;
  std::size_t passed = 0;
  for (std::size_t at = 0; at < stream.size() && !filter.refused(); at += chunk) {
    const std::string piece = left + stream.substr(at, chunk);
    const std::size_t taken = filter.take(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    passed += taken;
    left = piece.substr(std::min(taken, piece.size()));
  }
  return passed;
}

// However the stream is cut, what comes before a target that is no key, or a length that cannot
// be allocated, passes, and never the bytes that give it away; a length that fits, or one the ORB
// refuses unallocated (beyond its message), passes; a stream that is not GIOP is not followed.
TEST(GiopTargetFilterTest, PassesAllBeforeATargetThatIsNoKeyOrALengthThatCannotBeAllocated) {
  std::string bigEndian = giopRequest(2, "key", "op", "", false);
  bigEndian[6] = 0;
  std::reverse(bigEndian.begin() + 8, bigEndian.begin() + 12);
  std::string beyond = request(0, kHuge);  // ends after the key length
  beyond[8] = static_cast<char>(beyond.size() - 12), beyond[11] = 0;
  const std::string keys = giopRequest(1, "key", "op", "", false) + giopLocateRequest(2, "key") + bigEndian +
                           giopFragmented(giopRequest(3, "key", "op", "", false), 16) + giopRequest1x(1, 4, "", "op") +
                           request(1, 200000, 5, 2, 7, 9) + request(2, 9, 2, 3, 7, 0, true) + beyond;
  const std::string profile = giopRequestByProfile(5, 1, "127.0.0.1", 1, "key", "op", 0);
  const auto cut = [](std::string message, char body) {  // a first fragment of `body` bytes
    message.resize(12 + body);
    message[8] = body;
    return message;
  };
  struct Refusal {
    std::string message;
    std::size_t givenAway;  // its bytes that may pass
    const char* line;
  };
  const std::vector<Refusal> refusals = {
      {profile, 20, ""},
      {cut(request(2, 5, 2, 1, 3, 0, true), 12), 24, ""},  // before its key length
      {cut(request(1, 5, 0, 0, 0, 0, true, true), 4), 16, ""},
      {giopFragmented(profile, 8), 20, ""},  // fragmented before its target
      {request(0, kHuge), 0, "an object key of 1073741824 bytes"},
      {request(1, 8, kHuge, 1, 3, 0, true), 0, "an operation name of 1073741824 bytes"},
      {request(1, 8, 4, 1U << 16), 0, "a service context list of 65536 entries"},
      {request(1, 8, 4, 2, kHuge, 0, true), 0, "a service context of 1073741824 bytes"},
      {request(0, 8, 4, 1, 3, kHuge), 0, "a requesting principal of 1073741824 bytes"},
      {request(2, kHuge, 2, 1, 3, 0, true), 0, "an object key of 1073741824 bytes"},
      {request(2, 9, kHuge), 0, "an operation name of 1073741824 bytes"},
      {request(2, 9, 2, 2, kHuge, 0, true), 0, "a service context of 1073741824 bytes"},
      {request(0, kHuge, 0, 0, 0, 0, false, true), 0, "an object key of 1073741824 bytes"},
      {request(2, kHuge, 0, 0, 0, 0, true, true), 0, "an object key of 1073741824 bytes"}};
  for (const Refusal& refusal : refusals) {
    // A length is the message's last four bytes.
    const std::size_t givenAway = refusal.givenAway > 0 ? refusal.givenAway : refusal.message.size() - 4;
    for (const std::size_t chunk : {1, 3, 22, 64, 1000}) {
      solvarium::GiopTargetFilter filter(belowOneMiB);
      const std::size_t passed = feed(filter, keys + refusal.message + keys, chunk);
      EXPECT_TRUE(filter.refused() && passed >= keys.size() && passed <= keys.size() + givenAway)
          << refusal.line << ", chunk " << chunk << ": " << passed;
      const solvarium::GiopTargetFilter::DeclaredLength declared = filter.refusedLength();
      EXPECT_EQ(declared.what == nullptr ? "" : std::string(declared.what) + " of " +
                std::to_string(declared.length) + " " + declared.unit, refusal.line);
    }
  }
  solvarium::GiopTargetFilter other(belowOneMiB);
  const std::string text = "GET / HTTP/1.0\r\n\r\n" + profile;
  EXPECT_EQ(other.take(reinterpret_cast<const unsigned char*>(text.data()), text.size()), text.size());
}

}  // namespace
}  // namespace solvarium_test
