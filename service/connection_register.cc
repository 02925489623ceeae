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
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "service/servant_poa.h"

namespace solvarium {

namespace {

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

// Admitted connections by the order they came (a serial number), apart by
// the mark. Before a refusal those whose peer has closed are dropped; closed
// ones are recounted when every entry has the mark, at most once per
// kRecount (one fstat per entry).
constexpr std::chrono::milliseconds kRecount{50};
// Sockets accepted and not yet counted or closed, at most: fixed, as the
// listener notes them in accept(), where nothing may throw. One that does not
// fit is not waited for.
constexpr std::size_t kUnsettledSlots = 256;
struct Register {
  std::mutex lock;
  std::uint64_t lastSerial = 0;  // guarded by lock, as is every field below
  std::map<std::uint64_t, Socket> unmarked;
  std::map<std::uint64_t, Socket> marked;
  Socket unsettled[kUnsettledSlots];  // accepted, not counted, not yet closed
  std::size_t unsettledCount = 0;
  std::chrono::steady_clock::time_point lastRecount;

  std::size_t size() const { return unmarked.size() + marked.size(); }

  // Forgets the unsettled sockets for which `gone` holds.
  template <typename Gone>
  void settle(Gone gone) {
    unsettledCount = static_cast<std::size_t>(
        std::remove_if(unsettled, unsettled + unsettledCount, gone) - unsettled);
  }
  void noteUnsettled(const Socket& socket) {
    if (unsettledCount == kUnsettledSlots) settle([](const Socket& s) { return !stillOpen(s); });
    if (unsettledCount < kUnsettledSlots) unsettled[unsettledCount++] = socket;
  }
  // Displaces the oldest connection without the mark; false when it had
  // closed already (it just goes).
  bool displaceOldest() {
    const auto oldest = unmarked.begin();
    const bool displaced = shutDownIfOpen(oldest->second);
    if (displaced) noteUnsettled(oldest->second);
    unmarked.erase(oldest);
    return displaced;
  }
};

// Drops the entries whose peer has closed, or whose socket is gone: their
// threads close them once they read the end.
void dropPeerClosed(std::map<std::uint64_t, Socket>& entries) {
  constexpr std::size_t kBatch = 64;
  pollfd batch[kBatch];
  std::uint64_t serials[kBatch];
  for (auto next = entries.begin(); next != entries.end();) {
    std::size_t n = 0;
    for (; next != entries.end() && n < kBatch; ++next, ++n) {
      batch[n] = pollfd{next->second.fd, POLLRDHUP, 0};
      serials[n] = next->first;
    }
    if (::poll(batch, n, 0) <= 0) continue;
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

// The connection that this thread serves; its entry goes when the thread
// checks another connection or ends.
struct ServedConnection {
  std::uint64_t serial = 0;  // 0: none registered
  Socket socket;
  bool marked = false;

  void forget() {
    if (serial == 0) return;
    Register& connections = theRegister();
    const std::lock_guard<std::mutex> hold(connections.lock);
    connections.unmarked.erase(serial);
    connections.marked.erase(serial);
    *this = ServedConnection();
  }
  ~ServedConnection() { forget(); }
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

// An exception answered before the request's target was read as a key (an
// assertion of the ORB's as it reads a target that is not one): the ORB
// would read the same header again and again.
CORBA::Boolean closeUnfinished(omni::omniInterceptors::serverSendException_T::info_T& info) {
  if (info.giop_s.keysize() < 0) closeServedConnection();
  return 1;
}

}  // namespace

void noteAccepted(int fd) {
  const Socket accepted = socketOf(fd);
  Register& connections = theRegister();
  const std::lock_guard<std::mutex> hold(connections.lock);
  if (accepted.fd >= 0) connections.noteUnsettled(accepted);
}

void awaitSettling(std::size_t most, std::chrono::milliseconds longest) {
  const auto deadline = std::chrono::steady_clock::now() + longest;
  Register& connections = theRegister();
  for (;;) {
    {
      const std::lock_guard<std::mutex> hold(connections.lock);
      connections.settle([](const Socket& s) { return !stillOpen(s); });
      if (connections.unsettledCount < most) return;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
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
  const std::lock_guard<std::mutex> hold(connections.lock);
  Admission admission = Admission::kAdmitted;
  if (connections.size() >= cap && !connections.unmarked.empty() &&
      connections.displaceOldest()) {
    admission = Admission::kDisplacing;
  }
  if (connections.size() >= cap) dropPeerClosed(connections.marked);
  const auto now = std::chrono::steady_clock::now();
  if (connections.size() >= cap && now - connections.lastRecount >= kRecount) {
    connections.lastRecount = now;
    for (auto entry = connections.marked.begin(); entry != connections.marked.end();) {
      entry = stillOpen(entry->second) ? std::next(entry) : connections.marked.erase(entry);
    }
  }
  if (connections.size() >= cap) return Admission::kRefused;
  connections.settle([&newcomer](const Socket& s) { return s == newcomer; });
  served.serial = ++connections.lastSerial;
  served.socket = newcomer;
  connections.unmarked.emplace(served.serial, newcomer);
  return admission;
}

void markKeyHolders() {
  omniORB::getInterceptors()->serverReceiveRequest.add(markKeyHolder);
  omniORB::getInterceptors()->serverSendException.add(closeUnfinished);
}

void closeServedConnection() { shutDownIfOpen(served.socket); }

}  // namespace solvarium
