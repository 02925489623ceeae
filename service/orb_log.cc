#include "service/orb_log.h"

#include <omniORB4/CORBA.h>

#include <cstring>

#include "common/diagnostics.h"
#include "service/connection_register.h"

namespace solvarium {

namespace {

// True when `text` is the ORB's own line `message` ("...\n") after the
// logger's prefix: "omniORB: ", then a thread id and a time when they are
// traced ("(3) 2024-01-31 12:00:00.000000: "). A line that quotes a client's
// text (an operation's name, say) is another.
bool isOrbLine(const char* text, const char* message) {
  constexpr char kPrefix[] = "omniORB: ";
  if (std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* rest = text + sizeof kPrefix - 1;
  rest += std::strspn(rest, "0123456789()-:. ");
  return std::strcmp(rest, message) == 0;
}

}  // namespace

void orbLogLine(const char* text) {
  // A request whose object key could not be allocated: the ORB would read
  // its header again and again.
  if (isOrbLine(text, "Error: upcall raised std::bad_alloc.\n")) closeServedConnection();
  // The ORB calls this from its logger's destructor: nothing may leave it.
  try {
    if (omniORB::traceLevel > 1) {
      diagnosticText(text, 64 * 1024);
    } else {
      repeatedDiagnostic(text);
    }
  } catch (...) {
    // no memory for the line's copy: it is lost
  }
}

}  // namespace solvarium
