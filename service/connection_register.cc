#include "service/connection_register.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
// GIOP_S.h after the two above, as omniORB's own sources have it.
#include <omniORB4/internal/GIOP_S.h>
#include <omniORB4/omniInterceptors.h>
#include <omniORB4/tcpConnection.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "common/diagnostics.h"
#include "platform/memory_room.h"
#include "service/giop_target_filter.h"
#include "service/servant_poa.h"

namespace solvarium {

namespace {

using Clock = std::chrono::steady_clock;

// A read into a buffer that cannot hold the bytes kept back goes here first.
constexpr std::size_t kSpareBytes = 16;
static_assert(GiopTargetFilter::kMostLeft < kSpareBytes, "a read must find room for a new byte");
static_assert(GiopTargetFilter::kServiceContextBytes == sizeof(IOP::ServiceContext),
              "the filter tries what the ORB allocates");

struct Socket {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

bool operator==(const Socket& a, const Socket& b) {
  return a.fd == b.fd && a.device == b.device && a.inode == b.inode;
}

// The socket under `fd` now; fd -1 when there is none.
Socket socketOf(int fd) {
  struct stat identity;
  if (::fstat(fd, &identity) != 0) return Socket();
  return Socket{fd, identity.st_dev, identity.st_ino};
}

// A later socket under the same descriptor is another.
bool stillOpen(const Socket& socket) { return socket.fd >= 0 && socketOf(socket.fd) == socket; }

// Its thread then reads the end and closes the connection. False when it
// was closed already.
bool shutDownIfOpen(const Socket& socket) {
  return stillOpen(socket) && ::shutdown(socket.fd, SHUT_RDWR) == 0;
}

// A connection counted, since `admitted`.
struct Entry {
  Socket socket;
  Clock::time_point admitted;
};

// A socket accepted and not yet counted or closed, or displaced (at
// `displaced`) and not yet closed.
struct Unsettled {
  Socket socket;
  Clock::time_point displaced;  // none for one accepted
};

// Sockets accepted and not yet counted or closed, at most: fixed, as the
// listener notes them in accept(), where nothing may throw. One that does not
// fit is not waited for.
constexpr std::size_t kUnsettledSlots = 256;
// A displaced socket that its thread has not closed after this long is not
// waited for any more: that thread is held elsewhere and may never close it.
constexpr std::chrono::milliseconds kDisplacedSettling{1000};
// A connection is displaced only once it has had this long for its first
// request (the newcomer that would displace it waits until then), however
// fast newcomers come: at the smallest caps a stranger that reopens at once
// would otherwise displace a key holder's fresh connection. A newcomer that
// has waited kLongestGraceWait (others came first, again and again)
// displaces the oldest however young.
constexpr std::chrono::milliseconds kFirstRequestGrace{20};
constexpr std::chrono::milliseconds kLongestGraceWait{2000};

// Admitted connections by the order they came (a serial number), apart by
// the mark.
struct Register {
  std::mutex lock;
  std::uint64_t lastSerial = 0;  // guarded by lock, as is every field below
  std::map<std::uint64_t, Entry> unmarked;
  std::map<std::uint64_t, Entry> marked;
  Unsettled unsettled[kUnsettledSlots];
  std::size_t unsettledCount = 0;

  std::size_t size() const { return unmarked.size() + marked.size(); }

  template <typename Settled>
  void forgetUnsettled(Settled settled) {
    unsettledCount = static_cast<std::size_t>(
        std::remove_if(unsettled, unsettled + unsettledCount, settled) - unsettled);
  }
  // Forgets the unsettled sockets that were closed, or displaced too long ago.
  void settle() {
    const Clock::time_point now = Clock::now();
    forgetUnsettled([now](const Unsettled& s) {
      const bool displaced = s.displaced != Clock::time_point();
      return (displaced && now - s.displaced >= kDisplacedSettling) || !stillOpen(s.socket);
    });
  }
  void noteUnsettled(const Socket& socket, Clock::time_point displaced) {
    if (unsettledCount == kUnsettledSlots) settle();
    if (unsettledCount < kUnsettledSlots) unsettled[unsettledCount++] = {socket, displaced};
  }
  // Displaces the oldest connection without the mark; false when it had
  // closed already (it just goes).
  bool displaceOldest() {
    const auto oldest = unmarked.begin();
    const bool displaced = shutDownIfOpen(oldest->second.socket);
    if (displaced) noteUnsettled(oldest->second.socket, Clock::now());
    unmarked.erase(oldest);
    return displaced;
  }
};

// Drops the entries whose socket is gone or replaced (a later socket under
// its descriptor: one fstat each) or whose peer has closed (polled 64 at a
// time, without a wait): their threads close them once they read the end.
void dropGone(std::map<std::uint64_t, Entry>& entries) {
  constexpr std::size_t kBatch = 64;
  pollfd batch[kBatch];
  std::uint64_t serials[kBatch];
  for (auto next = entries.begin(); next != entries.end();) {
    std::size_t n = 0;
    while (next != entries.end() && n < kBatch) {
      if (!stillOpen(next->second.socket)) {
        next = entries.erase(next);
        continue;
      }
      batch[n] = pollfd{next->second.socket.fd, POLLRDHUP, 0};
      serials[n++] = next++->first;
    }
    if (n == 0 || ::poll(batch, n, 0) <= 0) continue;
    for (std::size_t i = 0; i < n; ++i) {
      if ((batch[i].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
        entries.erase(serials[i]);
      }
    }
  }
}

// Never destroyed: a connection's thread may end after main() has returned.
Register& theRegister() {
  static Register* const instance = new Register;
  return *instance;
}

// The connection that this thread serves, and what it has sent so far; its
// entry goes when the thread checks another connection or ends.
struct ServedConnection {
  std::uint64_t serial = 0;  // 0: none registered
  Socket socket;
  bool marked = false;
  GiopTargetFilter received{platform::canMapNow};
  // Bytes read and not yet given to the ORB: first `passed` that the filter
  // has passed (only after a read into a buffer too small for them), then
  // the start of a header or number that it has not had whole.
  unsigned char kept[kSpareBytes] = {};
  std::size_t keptSize = 0;
  std::size_t passed = 0;

  void forget() {
    if (serial == 0) return;
    Register& connections = theRegister();
    const std::lock_guard<std::mutex> hold(connections.lock);
    connections.unmarked.erase(serial);
    connections.marked.erase(serial);
    *this = ServedConnection();
  }
  ~ServedConnection() { forget(); }

  ssize_t receive(unsigned char* buffer, std::size_t length);
};
thread_local ServedConnection served;

CORBA::Boolean markKeyHolder(omni::omniInterceptors::serverReceiveRequest_T::info_T& info) {
  if (served.serial == 0 || served.marked) return 1;
  const omni::GIOP_S& request = info.giop_s;
  if (request.keysize() <= 0 ||
      !issuedObjectKey(request.key(), static_cast<std::size_t>(request.keysize()))) {
    return 1;
  }
  served.marked = true;
  Register& connections = theRegister();
  const std::lock_guard<std::mutex> hold(connections.lock);
  const auto entry = connections.unmarked.find(served.serial);
  if (entry != connections.unmarked.end()) {  // else displaced meanwhile
    connections.marked.insert(*entry);
    connections.unmarked.erase(entry);
  }
  return 1;
}

// An exception answered while the request's header is still being read (an
// allocation there failed; the ORB logs nothing at ORBtraceLevel 0): the ORB
// would read the same header again and again.
CORBA::Boolean closeUnfinished(omni::omniInterceptors::serverSendException_T::info_T& info) {
  if (info.giop_s.state() == omni::IOP_S::RequestHeaderIsBeingProcessed) closeServedConnection();
  return 1;
}

// One line for a request refused for a length that memory cannot hold.
void reportRefusal(const GiopTargetFilter& filter) {
  const GiopTargetFilter::DeclaredLength declared = filter.refusedLength();
  if (declared.what == nullptr) return;
  char line[200];
  std::snprintf(line, sizeof line,
                "Connection closed: a request declares %s of %lu %s, more than memory holds\n",
                declared.what, static_cast<unsigned long>(declared.length), declared.unit);
  try {
    repeatedDiagnostic(line);
  } catch (...) {
    // no memory for the line: it is lost
  }
}

ssize_t ServedConnection::receive(unsigned char* buffer, std::size_t length) {
  if (passed > 0) {
    const std::size_t given = std::min(passed, length);
    std::memcpy(buffer, kept, given);
    std::memmove(kept, kept + given, keptSize - given);
    keptSize -= given;
    passed -= given;
    return static_cast<ssize_t>(given);
  }
  if (received.refused()) {
    closeServedConnection();
    return 0;
  }
  unsigned char spare[kSpareBytes];
  unsigned char* into = length > keptSize ? buffer : spare;
  const std::size_t room = length > keptSize ? length : sizeof spare;
  std::memcpy(into, kept, keptSize);
  const ssize_t got = ::recvfrom(socket.fd, into + keptSize, room - keptSize, 0, nullptr, nullptr);
  if (got == 0) closeServedConnection();
  if (got <= 0) return got;
  const std::size_t size = keptSize + static_cast<std::size_t>(got);
  const std::size_t taken = received.take(into, size);
  const std::size_t given = std::min(taken, length);
  if (into == spare) std::memcpy(buffer, spare, given);
  if (received.refused()) reportRefusal(received);
  keptSize = (received.refused() ? taken : size) - given;
  passed = taken - given;
  std::memcpy(kept, into + given, keptSize);
  if (given > 0 || received.refused()) {
    if (given == 0) closeServedConnection();
    return static_cast<ssize_t>(given);
  }
  errno = EAGAIN;  // the ORB waits for more
  return -1;
}

}  // namespace

void noteAccepted(int fd) {
  const Socket accepted = socketOf(fd);
  Register& connections = theRegister();
  const std::lock_guard<std::mutex> hold(connections.lock);
  if (accepted.fd >= 0) connections.noteUnsettled(accepted, Clock::time_point());
}

void awaitSettling(std::size_t most, std::chrono::milliseconds longest) {
  const auto deadline = Clock::now() + longest;
  Register& connections = theRegister();
  for (;;) {
    {
      const std::lock_guard<std::mutex> hold(connections.lock);
      connections.settle();
      if (connections.unsettledCount < most) return;
    }
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

std::size_t displaceAbove(unsigned long cap) {
  Register& connections = theRegister();
  const std::lock_guard<std::mutex> hold(connections.lock);
  std::size_t displaced = 0;
  while (connections.size() > cap && !connections.unmarked.empty()) {
    displaced += connections.displaceOldest();
  }
  return displaced;
}

Admission admitConnection(omni::giopStrand& strand, unsigned long cap) {
  served.forget();  // the thread's last connection has ended
  const omni::tcpConnection* tcp = dynamic_cast<omni::tcpConnection*>(strand.connection);
  const Socket newcomer = socketOf(tcp != nullptr ? tcp->handle() : -1);
  if (newcomer.fd < 0) return Admission::kAdmitted;
  Register& connections = theRegister();
  std::unique_lock<std::mutex> hold(connections.lock);
  for (const Clock::time_point until = Clock::now() + kLongestGraceWait;;) {
    if (connections.size() < cap || connections.unmarked.empty()) break;
    const Clock::time_point due = std::min(until, connections.unmarked.begin()->second.admitted +
                                                      kFirstRequestGrace);
    if (Clock::now() >= due) break;
    hold.unlock();
    std::this_thread::sleep_until(due);
    hold.lock();
  }
  Admission admission = Admission::kAdmitted;
  if (connections.size() >= cap && !connections.unmarked.empty() &&
      connections.displaceOldest()) {
    admission = Admission::kDisplacing;
  }
  if (connections.size() >= cap) dropGone(connections.marked);
  if (connections.size() >= cap) return Admission::kRefused;
  connections.forgetUnsettled([&newcomer](const Unsettled& s) { return s.socket == newcomer; });
  served.serial = ++connections.lastSerial;
  served.socket = newcomer;
  connections.unmarked.emplace(served.serial, Entry{newcomer, Clock::now()});
  return admission;
}

void markKeyHolders() {
  omniORB::getInterceptors()->serverReceiveRequest.add(markKeyHolder);
  omniORB::getInterceptors()->serverSendException.add(closeUnfinished);
}

void closeServedConnection() { shutDownIfOpen(served.socket); }

}  // namespace solvarium

// The ORB reads every connection through this definition, which takes the
// place of libc's in the whole process: what the connection this thread
// serves sends passes its GiopTargetFilter before the ORB sees a byte of it.
// A message refused shuts the socket down and reads as its end, so that the
// ORB closes the connection at once. Other descriptors (a macro's sockets,
// say) and reads with flags go straight through.
extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
  using solvarium::served;
  if (flags != 0 || length == 0 || served.serial == 0 || fd != served.socket.fd) {
    return ::recvfrom(fd, buffer, length, flags, nullptr, nullptr);
  }
  return served.receive(static_cast<unsigned char*>(buffer), length);
}
