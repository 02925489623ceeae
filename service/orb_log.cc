#include "service/orb_log.h"

#include <omniORB4/CORBA.h>

#include "common/diagnostics.h"

namespace solvarium {

void orbLogLine(const char* text) {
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
