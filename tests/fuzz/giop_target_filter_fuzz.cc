// The request filter between a connection's socket and the ORB. Property:
// however the stream is cut, the filter refuses it or not alike, passes the
// same bytes when it does not, keeps back at most kMostLeft bytes, and never
// passes more than it was given. The first input byte chooses the cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/giop_target_filter.h"
#include "tests/fuzz/fuzz_check.h"

using solvarium::GiopTargetFilter;
using solvarium_fuzz::check;

namespace {

bool belowOneMiB(std::uint64_t bytes) { return bytes < (1U << 20); }

struct Fed {
  bool refused = false;
  std::size_t passed = 0;
};

// Gives `stream` in pieces of `chunk` bytes after what the filter left, as
// the connection's reads do.
Fed feed(const std::string& stream, std::size_t chunk) {
  GiopTargetFilter filter(belowOneMiB);
  std::string left;
  Fed fed;
  for (std::size_t at = 0; at < stream.size() && !filter.refused(); at += chunk) {
    left += stream.substr(at, chunk);
    const std::size_t taken =
        filter.take(reinterpret_cast<const unsigned char*>(left.data()), left.size());
    check(taken <= left.size(), "passes no more than it was given");
    fed.passed += taken;
    left.erase(0, taken);
    check(filter.refused() || left.size() <= GiopTargetFilter::kMostLeft, "keeps back little",
          std::to_string(left.size()));
  }
  fed.refused = filter.refused();
  return fed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = 1 + data[0] % 32;
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const Fed whole = feed(stream, std::max<std::size_t>(stream.size(), 1));
  const Fed cut = feed(stream, chunk);
  check(whole.refused == cut.refused, "the cut changes no refusal", std::to_string(chunk));
  if (!whole.refused) {
    check(whole.passed == cut.passed, "the cut changes nothing passed", std::to_string(chunk));
  } else {
    check(cut.passed >= whole.passed, "a refusal passes what came before its message");
  }
  return 0;
}
