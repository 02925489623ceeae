#include "service/connection_cap.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/omniInterceptors.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "common/diagnostics.h"
#include "platform/process.h"
#include "platform/task_limit_files.h"
#include "platform/thread_stacks.h"
#include "service/connection_register.h"
#include "service/environment.h"

namespace solvarium {

namespace {

// Threads of the service itself (logger, signals, watcher, the ORB's
// listener and scavenger, a macro's), beside one for each connection.
constexpr unsigned long kServiceThreads = 32;
// Descriptors kept for files, pipes and libraries.
constexpr unsigned long kFileRoom = 64;
// Address space that the ORB takes for each connection beside its thread's
// stack (its buffers and objects): measured about 5 KiB.
constexpr unsigned long long kOrbBytesPerConnection = 16 * 1024;

// The cgroup's and kernel's task limits are read again at most this often.
constexpr std::chrono::seconds kFileLimitsAge{1};

// Address space in use (mapped, and reserved for malloc's arenas) when last
// measured.
std::atomic<unsigned long long> addressInUse{0};

// Connections accepted and not yet counted or closed, at most, and the
// longest wait for them before the next accept.
constexpr std::size_t kMostUnsettled = 48;
constexpr std::chrono::milliseconds kLongestSettling{50};
// The listener's pause when no descriptor is left for a newcomer.
constexpr std::chrono::milliseconds kDescriptorPause{20};

// AAS_MAX_CONNECTIONS, or 0 before capConnections(); set once.
std::atomic<unsigned long> theMaxConnections{0};
// The cap as the listener last read the limits.
std::atomic<unsigned long> theCap{0};

unsigned long currentCap() {
  return connectionCap(theMaxConnections.load(std::memory_order_relaxed), platform::openFileLimit(),
                       currentTaskLimits(), addressSpaceBound());
}

// The limits that make the cap, as the stderr lines name them.
const char kLimits[] =
    "AAS_MAX_CONNECTIONS and the descriptor, task and address-space limits";

void reportDisplaced(unsigned long cap) {
  static std::atomic<unsigned long> displaced{0};
  char line[300];
  std::snprintf(line, sizeof line,
                "Connection displaced: %lu connections are open, the most allowed (%s): the "
                "oldest that has carried no request to the service's objects is closed; %lu "
                "displaced\n",
                cap, kLimits, ++displaced);
  repeatedDiagnostic(line);
}

CORBA::Boolean checkConnection(omni::omniInterceptors::serverAcceptConnection_T::info_T& info) {
  const unsigned long cap = theCap.load(std::memory_order_relaxed);
  const Admission admission = admitConnection(info.strand, cap);
  if (admission == Admission::kAdmitted) return 1;
  if (admission == Admission::kDisplacing) {
    reportDisplaced(cap);
    return 1;
  }
  static std::atomic<unsigned long> refused{0};
  info.reject = 1;
  info.why = "the service has as many connections as it may have";
  char line[300];
  std::snprintf(line, sizeof line,
                "Connection refused: %lu connections are open, the most allowed (%s), each "
                "has carried a request to the service's objects; %lu refused\n",
                cap, kLimits, ++refused);
  repeatedDiagnostic(line);
  return 1;
}

// Reads the cap again; when it fell below the connections counted, displaces
// the oldest without the mark and waits (a little) until they are closed, so
// that their threads are free for the newcomer.
void followLimits() {
  try {
    const unsigned long cap = currentCap();
    theCap.store(cap, std::memory_order_relaxed);
    const std::size_t displaced = displaceAbove(cap);
    if (displaced == 0) return;
    awaitSettling(1, kLongestSettling);
    for (std::size_t i = 0; i < displaced; ++i) reportDisplaced(cap);
  } catch (...) {
    // no memory for a line: it is lost
  }
}

}  // namespace

// The ORB's listener accepts each connection through this definition, which
// takes the place of libc's in the whole process: it accepts no more while
// kMostUnsettled connections that are neither counted nor closed hold
// threads (at most kLongestSettling each time), so the threads stay within
// the cap, the unsettled and the service's own, however fast connections
// come. Connections meanwhile wait in the kernel's queue, holding no thread.
extern "C" int accept(int fd, struct sockaddr* address, socklen_t* length) {
  if (theMaxConnections.load(std::memory_order_relaxed) == 0) {
    return ::accept4(fd, address, length, 0);
  }
  followLimits();
  awaitSettling(kMostUnsettled, kLongestSettling);
  const int connection = ::accept4(fd, address, length, 0);
  if (connection >= 0) {
    noteAccepted(connection);
  } else if (errno == EMFILE || errno == ENFILE) {
    // The listener would try again at once, and again.
    const int error = errno;
    std::this_thread::sleep_for(kDescriptorPause);
    errno = error;
  }
  return connection;
}

TaskLimits currentTaskLimits() {
  static std::mutex lock;
  static TaskLimits files;  // guarded by lock, as is readAt
  static std::chrono::steady_clock::time_point readAt;
  TaskLimits limits;
  {
    const std::lock_guard<std::mutex> hold(lock);
    const auto now = std::chrono::steady_clock::now();
    if (readAt == std::chrono::steady_clock::time_point() || now - readAt >= kFileLimitsAge) {
      readAt = now;
      try {
        files.cgroup = platform::cgroupPidsMax();
        files.threads = platform::limitInFile("/proc/sys/kernel/threads-max");
        files.pids = platform::limitInFile("/proc/sys/kernel/pid_max");
      } catch (...) {
        // no memory to read them: the last ones stand
      }
    }
    limits = files;
  }
  rlimit user;
  if (::getrlimit(RLIMIT_NPROC, &user) == 0 && user.rlim_cur != RLIM_INFINITY) {
    limits.user = static_cast<unsigned long>(user.rlim_cur);
  }
  return limits;
}

unsigned long addressSpaceBound() {
  rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  const unsigned long long taken = addressInUse.load(std::memory_order_relaxed);
  const unsigned long long room = limit.rlim_cur > taken ? (limit.rlim_cur - taken) / 2 : 0;
  const unsigned long long each = platform::threadReservationBytes() + kOrbBytesPerConnection;
  return static_cast<unsigned long>(std::max(1ULL, room / each));
}

unsigned long connectionCap(unsigned long maxConnections, unsigned long descriptorLimit,
                            const TaskLimits& tasks, unsigned long addressBound) {
  // Each connection has a descriptor and a thread of its own.
  unsigned long cap = maxConnections;
  if (descriptorLimit != 0) {
    cap = std::min(cap, descriptorLimit > 2 * kFileRoom ? descriptorLimit - kFileRoom : 1);
  }
  for (const unsigned long limit : {tasks.user, tasks.cgroup, tasks.threads, tasks.pids}) {
    if (limit != 0) cap = std::min(cap, limit / 2 > kServiceThreads ? limit / 2 - kServiceThreads : 1);
  }
  if (addressBound != 0) cap = std::min(cap, addressBound);
  return cap;
}

unsigned long maxConnections(const Environment& environment) {
  const char* text = environment.get("AAS_MAX_CONNECTIONS");
  if (text == nullptr) return kDefaultMaxConnections;
  const std::size_t digits = std::strspn(text, "0123456789");
  // Past the largest number: strtoul answers the largest.
  const unsigned long value = std::strtoul(text, nullptr, 10);
  if (digits > 0 && text[digits] == '\0' && value > 0) return value;
  diagnostic("AAS_MAX_CONNECTIONS '%s' is not a positive number (decimal digits only): %lu "
             "connections at most\n",
             text, kDefaultMaxConnections);
  return kDefaultMaxConnections;
}

void noteAddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  addressInUse.store(pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) +
                         platform::arenaReservationBytes(),
                     std::memory_order_relaxed);
}

void capConnections(unsigned long maxConnections) {
  noteAddressSpaceInUse();
  theMaxConnections.store(maxConnections, std::memory_order_relaxed);
  theCap.store(currentCap(), std::memory_order_relaxed);
  omniORB::getInterceptors()->serverAcceptConnection.add(checkConnection);
  markKeyHolders();
}

}  // namespace solvarium
