#include "service/giop_target_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/raw_giop.h"

namespace solvarium_test {
namespace {

constexpr uint32_t kHuge = 1U << 30;

bool belowOneMiB(uint64_t bytes) { return bytes < (1U << 20); }

// `message` cut after a ulong `value` at `at`, its size as if `more` bytes, or fragments, followed.
std::string cutAfter(std::string message, std::size_t at, uint32_t value, bool fragmented = false, uint32_t more = kHuge) {
  CdrWriter w;
  w.ulong(value);
  message = message.substr(0, at) + std::string(at - std::min(at, message.size()), '\0') + w.bytes();
  const uint32_t size = static_cast<uint32_t>(message.size() - 12) + (fragmented ? 0 : more);
  message[6] = fragmented ? 3 : 1;
  for (int i = 0; i < 4; ++i) message[8 + i] = static_cast<char>(size >> (8 * i));
  return message;
}

// Gives `stream` to `filter` in pieces of `chunk` bytes after what it left, as reads do; answers how many passed.
std::size_t feed(solvarium::GiopTargetFilter& filter, const std::string& stream, std::size_t chunk) {
  std::string left;
  std::size_t passed = 0;
  for (std::size_t at = 0; at < stream.size() && !filter.refused(); at += chunk) {
    left += stream.substr(at, chunk);
    const std::size_t taken = filter.take(reinterpret_cast<const unsigned char*>(left.data()), left.size());
    passed += taken, left.erase(0, taken);
  }
  return passed;
}

// However the stream is cut, what comes before a target that is no key or a length that cannot be allocated
// passes, never the bytes that give it away; lengths that fit, or that the ORB refuses unallocated (beyond their
// message), pass; a stream that is not GIOP is not followed.
TEST(GiopTargetFilterTest, PassesAllBeforeATargetThatIsNoKeyOrALengthThatCannotBeAllocated) {
  std::string bigEndian = giopRequest(2, "key", "op", "", false);
  bigEndian[6] = 0;
  std::reverse(bigEndian.begin() + 8, bigEndian.begin() + 12);
  CdrWriter w;  // GIOP 1.1: two service contexts, a key of 200,000 bytes, a principal
  w.bytes() = giopRequest1x(1, 4, "", "op").substr(0, 12);
  w.ulong(2), w.ulong(1), w.octets("abc"), w.ulong(2), w.octets("defgh"), w.ulong(4), w.octet(1);
  w.octets(std::string(200000, 'k')), w.string("op"), w.octets("pr"), w.ulong(0);  // arguments
  std::string twelve = giopRequest(7, "12345678", "op", "", false), eleven = giopRequest1x(1, 7, "12345678", "op");
  const std::string keys = giopRequest(1, "key", "op", "", false) + giopLocateRequest(2, "key") + bigEndian +
                           giopFragmented(giopRequest(3, "key", "op", "", false), 16) +
                           cutAfter(w.bytes(), w.bytes().size() - 4, 0, false, 0) +
                           cutAfter(giopRequest1x(0, 7, "", "op"), 24, kHuge, false, 0) + eleven;
  twelve[44] = 1, eleven[12] = 2;  // service contexts
  const std::string profile = giopRequestByProfile(5, 1, "127.0.0.1", 1, "key", "op", 0);
  struct Refusal { std::string message; std::size_t givenAway; const char* line; };  // givenAway 0: a length
  const Refusal refusals[] = {
      {profile, 20, ""},
      {giopFragmented(profile, 8), 20, ""},  // fragmented before its target
      {cutAfter(giopRequest(7, "", "op", "", true), 20, 0, true), 24, ""},  // before its key length
      {cutAfter(giopLocateRequest1x(1, 7, ""), 12, 7, true), 16, ""},
      {cutAfter(giopRequest1x(0, 7, "", "op"), 24, kHuge), 0, "an object key of 1073741824 bytes"},
      {cutAfter(giopRequest1x(1, 7, "12345678", "op"), 36, kHuge, true), 0, "an operation name of 1073741824 bytes"},
      {cutAfter(eleven, 12, 1U << 16), 0, "a service context list of 65536 entries"},
      {cutAfter(eleven, 32, kHuge, true), 0, "a service context of 1073741824 bytes"},  // the second
      {cutAfter(giopRequest1x(0, 7, "12345678", "op"), 44, kHuge), 0, "a requesting principal of 1073741824 bytes"},
      {cutAfter(twelve, 24, kHuge, true), 0, "an object key of 1073741824 bytes"},
      {cutAfter(twelve, 36, kHuge), 0, "an operation name of 1073741824 bytes"},
      {cutAfter(twelve, 52, kHuge, true), 0, "a service context of 1073741824 bytes"},
      {cutAfter(giopLocateRequest1x(0, 7, ""), 16, kHuge), 0, "an object key of 1073741824 bytes"},
      {cutAfter(giopLocateRequest(7, ""), 20, kHuge, true), 0, "an object key of 1073741824 bytes"}};
  for (const Refusal& refusal : refusals) {
    const std::size_t givenAway = refusal.givenAway > 0 ? refusal.givenAway : refusal.message.size() - 4;
    for (const std::size_t chunk : {1, 3, 22, 64, 1000}) {
      solvarium::GiopTargetFilter filter(belowOneMiB);
      const std::size_t passed = feed(filter, keys + refusal.message + keys, chunk);
      EXPECT_TRUE(filter.refused() && passed >= keys.size() && passed <= keys.size() + givenAway)
          << refusal.line << ", chunk " << chunk << ": " << passed;
      const solvarium::GiopTargetFilter::DeclaredLength l = filter.refusedLength();
      EXPECT_EQ(l.what ? l.what + (" of " + std::to_string(l.length) + " " + l.unit) : "", refusal.line);
    }
  }
  solvarium::GiopTargetFilter other(belowOneMiB);
  const std::string text = "GET / HTTP/1.0\r\n\r\n" + profile;
  EXPECT_EQ(other.take(reinterpret_cast<const unsigned char*>(text.data()), text.size()), text.size());
}

}  // namespace
}  // namespace solvarium_test
