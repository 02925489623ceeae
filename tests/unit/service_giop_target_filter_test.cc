#include "service/giop_target_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/raw_giop.h"

namespace solvarium_test {
namespace {

// However the stream is cut, what comes before a target that is no key passes, and never the
// discriminator that gives it away; a stream that is not GIOP is not followed.
TEST(GiopTargetFilterTest, PassesAllBeforeATargetThatIsNoKey) {
  std::string bigEndian = giopRequest(2, "key", "op", "", false);
  bigEndian[6] = 0;
  std::reverse(bigEndian.begin() + 8, bigEndian.begin() + 12);
  const std::string keys = giopRequest(1, "key", "op", "", false) + giopLocateRequest(2, "key") + bigEndian +
                           giopFragmented(giopRequest(3, "key", "op", "", false), 16) + giopRequest1x(1, 4, "", "op");
  const std::string refused = giopRequestByProfile(5, 1, "127.0.0.1", 1, "key", "op", 0);
  for (const std::size_t chunk : {1, 3, 22, 64, 1000}) {
    solvarium::GiopTargetFilter filter;
    std::size_t passed = 0;
    for (std::size_t at = 0; !filter.refused(); at += chunk) {
      const std::string piece = (keys + refused + keys).substr(at, chunk);
      passed += filter.take(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    }
    EXPECT_TRUE(passed >= keys.size() && passed <= keys.size() + 20) << chunk << ": " << passed;
  }
  solvarium::GiopTargetFilter other;
  const std::string text = "GET / HTTP/1.0\r\n\r\n" + refused;
  EXPECT_EQ(other.take(reinterpret_cast<const unsigned char*>(text.data()), text.size()), text.size());
}

}  // namespace
}  // namespace solvarium_test
