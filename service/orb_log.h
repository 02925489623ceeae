// The ORB's own log lines among the service's diagnostics (installed with
// omniORB::setLogFunction before ORB_init): each is queued, never written by
// the ORB thread that logs it. Repeats collapse into counts (diagnostics.h)
// unless tracing is turned on (omniORB::traceLevel above 1: every line is
// kept, and longer). The log function may be called from any thread.
#ifndef SOLVARIUM_SERVICE_ORB_LOG_H_
#define SOLVARIUM_SERVICE_ORB_LOG_H_

namespace solvarium {

// One line of the ORB's log.
void orbLogLine(const char* text);

}  // namespace solvarium

#endif  // SOLVARIUM_SERVICE_ORB_LOG_H_
