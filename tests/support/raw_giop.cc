/*
 * Builds GIOP messages octet by octet and talks to a server over raw TCP sockets. messageStart()
 * writes the 12-byte header with a zero size, each builder appends a body through CdrWriter, and
 * finish() writes the size last, so every message must pass through finish(). The socket helpers
 * connect, send at a set rate, hammer the server with short-lived connections, detect a closed
 * peer and read back a reply's status.
 */
#include "tests/support/raw_giop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace solvarium_test {

// Pads with zero octets counted from the start of bytes_: with 13 bytes written, align(4) adds 3.
void CdrWriter::align(std::size_t n) {
  while (bytes_.size() % n != 0) bytes_.push_back('\0');
}

void CdrWriter::ushort(uint16_t v) {
  align(2);
  for (int i = 0; i < 2; ++i) octet(static_cast<uint8_t>(v >> (8 * i)));
}

void CdrWriter::ulong(uint32_t v) {
  align(4);
  for (int i = 0; i < 4; ++i) octet(static_cast<uint8_t>(v >> (8 * i)));
}

// The length counts the terminating NUL, so "ab" is written as 3, 'a', 'b', 0. octets() below
// counts no NUL.
void CdrWriter::string(const std::string& s) {
  ulong(static_cast<uint32_t>(s.size() + 1));
  bytes_ += s;
  bytes_.push_back('\0');
}

void CdrWriter::octets(const std::string& s) {
  ulong(static_cast<uint32_t>(s.size()));
  bytes_ += s;
}

namespace {

enum MessageType : uint8_t { kRequest = 0, kCancelRequest = 2, kLocateRequest = 3, kFragment = 7 };

// A GIOP 1.`minor` header, little-endian, with its size left to finish().
CdrWriter messageStart(uint8_t minor, MessageType type, bool moreFragments = false) {
  CdrWriter w;
  w.bytes() = "GIOP";
  w.octet(1);
  w.octet(minor);
  w.octet(moreFragments ? 0x03 : 0x01);  // little-endian, fragment flag
  w.octet(type);
  w.ulong(0);
  return w;
}

// The size excludes the 12-byte header and goes little-endian into offsets 8 to 11, so a 40-byte
// message gets 28.
std::string finish(CdrWriter& w) {
  std::string& bytes = w.bytes();
  const uint32_t size = static_cast<uint32_t>(bytes.size() - 12);
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>(size >> (8 * i));
  return bytes;
}

std::string idMessage(MessageType type, uint32_t requestId) {
  CdrWriter w = messageStart(2, type);
  w.ulong(requestId);
  return finish(w);
}

}  // namespace

std::string giopRequest(uint32_t requestId, const std::string& objectKey,
                        const std::string& operation, const std::string& arguments,
                        bool moreFragments) {
  CdrWriter w = messageStart(2, kRequest, moreFragments);
  w.ulong(requestId);
  w.octet(3);  // response expected
  w.octet(0);
  w.octet(0);
  w.octet(0);
  w.ushort(0);  // KeyAddr
  w.octets(objectKey);
  w.string(operation);
  w.ulong(0);  // no service contexts
  if (!arguments.empty()) {
    w.align(8);
    w.bytes() += arguments;
  }
  return finish(w);
}

std::string giopRequest1x(uint8_t minor, uint32_t requestId, const std::string& objectKey,
                          const std::string& operation) {
  CdrWriter w = messageStart(minor, kRequest);
  w.ulong(0);  // no service contexts
  w.ulong(requestId);
  w.octet(1);  // response expected
  // In 1.0 the response boolean is followed by padding and in 1.1 by three reserved octets. Either
  // way the key's length then starts at the same aligned offset.
  if (minor == 1) w.bytes().append(3, '\0');  // reserved
  w.octets(objectKey);
  w.string(operation);
  w.octets("");  // requesting principal
  return finish(w);
}

std::string giopLocateRequest(uint32_t requestId, const std::string& objectKey) {
  CdrWriter w = messageStart(2, kLocateRequest);
  w.ulong(requestId);
  w.ushort(0);  // KeyAddr
  w.octets(objectKey);
  return finish(w);
}

std::string giopRequestByProfile(uint32_t requestId, uint16_t disposition, const std::string& host,
                                 int port, const std::string& objectKey,
                                 const std::string& operation, uint8_t responseFlags) {
  CdrWriter body;  // an encapsulation, little-endian, of IIOP 1.0
  // These octets are byte order 1, then IIOP version 1.0. The encapsulation's later values are
  // aligned from its own start.
  for (const uint8_t octet : {1, 1, 0}) body.octet(octet);
  body.string(host);
  body.ushort(static_cast<uint16_t>(port));
  body.octets(objectKey);
  CdrWriter w = messageStart(2, operation.empty() ? kLocateRequest : kRequest);
  w.ulong(requestId);
  // Written as a little-endian ulong, the flags land in its first octet and the three octets after
  // it are zero.
  if (!operation.empty()) w.ulong(responseFlags);  // and 3 reserved octets
  w.ushort(disposition);
  // Disposition 1 sends the bare profile. Any other value also sends the profile index, type id
  // and profile count before it.
  if (disposition != 1) {
    w.ulong(0);  // the selected profile
    w.string("IDL:omg.org/CORBA/Object:1.0");
    w.ulong(1);  // one profile
  }
  w.ulong(0);  // TAG_INTERNET_IOP
  w.octets(body.bytes());
  if (!operation.empty()) w.string(operation), w.ulong(0);  // no service contexts
  return finish(w);
}

// The first message keeps the type from byte 7, sets the fragment flag and carries firstBytes body
// octets. The Fragment carries the first four body octets (the request id), then the body from
// octet firstBytes on. std::min stops substr from throwing when firstBytes runs past the end.
std::string giopFragmented(const std::string& message, std::size_t firstBytes) {
  CdrWriter first = messageStart(2, static_cast<MessageType>(message[7]), true);
  first.bytes() += message.substr(12, firstBytes);
  CdrWriter rest = messageStart(2, kFragment);
  rest.bytes() += message.substr(12, 4) + message.substr(std::min(message.size(), 12 + firstBytes));
  return finish(first) + finish(rest);
}

std::string giopLocateRequest1x(uint8_t minor, uint32_t requestId, const std::string& objectKey) {
  CdrWriter w = messageStart(minor, kLocateRequest);
  w.ulong(requestId);
  w.octets(objectKey);
  return finish(w);
}

// Declares a key of keyLength octets but sends none of it. In 1.2 the ulong 1 or 0 is the flags
// octet plus three reserved octets. In 1.0 and 1.1 it covers the boolean and the octets after it.
std::string giopRequestDeclaringKey(uint8_t minor, bool oneway, uint32_t keyLength) {
  CdrWriter w = messageStart(minor, kRequest, minor > 0);
  if (minor < 2) w.ulong(0);  // no service contexts
  w.ulong(7), w.ulong(oneway ? 0 : 1);  // request id; response expected (1.2: flags, 3 reserved)
  if (minor == 2) w.ushort(0);  // KeyAddr
  w.ulong(keyLength);
  std::string message = finish(w);
  if (minor == 0) message.replace(8, 4, std::string("\0\x10\0\x40", 4)) += std::string(20000, 'A');
  return message;
}

std::string giopFragment(uint32_t requestId) { return idMessage(kFragment, requestId); }
std::string giopCancelRequest(uint32_t requestId) { return idMessage(kCancelRequest, requestId); }

int connectTo(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // host must be a numeric IPv4 address. A host name fails inet_pton and gives -1, as a refused
  // connection does.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool closedWithin(int fd, int ms) {
  // Drains what the peer still sends and returns true once recv gives 0 or an error. It returns
  // false when data keeps coming past ms + 100 ms, or when poll waits ms without any.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms + 100);
  pollfd ready{fd, POLLIN, 0};
  char sink[4096];
  ssize_t got = 1;
  while (got > 0 && std::chrono::steady_clock::now() < until && ::poll(&ready, 1, ms) > 0) {
    got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
  }
  return got <= 0;
}

long connectionStorm(const std::string& host, int port, double seconds,
                     const std::function<void()>& sample) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::atomic<long> made{0};
  std::vector<std::thread> clients;
  // Each of four clients cycles by i: 0 closes plainly, 1 sends a partial header then resets, 2
  // half-closes then closes, and 3 resets. SO_LINGER with a zero timeout makes close() send the
  // reset.
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&] {
      const linger reset{1, 0};
      for (long i = 0; std::chrono::steady_clock::now() < until; ++i) {
        const int fd = connectTo(host, port);
        if (fd < 0) continue;
        ++made;
        if (i % 4 == 1) sendThrottled(fd, "GIOP", 0);
        if (i % 4 == 2) ::shutdown(fd, SHUT_WR);
        if (i % 2 == 1) ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
      }
    });
  }
  // sample() runs on the calling thread about every 5 ms while the clients run. The count includes
  // only connections that succeeded.
  while (std::chrono::steady_clock::now() < until) {
    sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::thread& client : clients) client.join();
  return made;
}

bool sendThrottled(int fd, const std::string& bytes, std::size_t bytesPerSecond) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // A chunk is 1/50 of a second's bytes, at least one, sent once sent * 10^6 / rate microseconds
  // have passed. At 1000 bytes a second, the second 20-byte chunk goes at 20 ms. A rate of 0 sends
  // everything at once.
  const std::size_t chunk = bytesPerSecond == 0 ? bytes.size() : std::max<std::size_t>(1, bytesPerSecond / 50);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (bytesPerSecond != 0) {
      const auto due = start + std::chrono::microseconds(sent * 1000000 / bytesPerSecond);
      std::this_thread::sleep_until(due);
    }
    const std::size_t n = std::min(chunk, bytes.size() - sent);
    const ssize_t done = ::send(fd, bytes.data() + sent, n, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    // A send of 0, or a failure other than EINTR, ends with false. MSG_NOSIGNAL turns a closed
    // peer into an error instead of SIGPIPE.
    if (done <= 0) return false;
    sent += static_cast<std::size_t>(done);
  }
  return true;
}

namespace {

bool readExactly(int fd, char* data, std::size_t size, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A poll timeout loops back to the deadline check above rather than failing at once.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// little picks the byte order: octets 01 00 00 00 read as 1 when true and as 0x01000000 when
// false.
uint32_t ulongAt(const char* p, bool little) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t b = static_cast<unsigned char>(p[little ? i : 3 - i]);
    v |= b << (8 * i);
  }
  return v;
}

}  // namespace

int readReplyStatus(int fd, int timeoutMs) {
  char header[12];
  if (!readExactly(fd, header, sizeof header, timeoutMs)) return -1;
  const bool little = (header[6] & 0x01) != 0;
  if (std::string(header, 4) != "GIOP" || header[7] != 1) return -1;  // 1: Reply
  const uint32_t size = ulongAt(header + 8, little);
  // A body under 8 octets cannot hold the request id and the reply status after it.
  if (size < 8) return -1;
  std::string body(size, '\0');
  if (!readExactly(fd, &body[0], size, timeoutMs)) return -1;
  return static_cast<int>(ulongAt(body.data() + 4, little));  // after the request id
}

}  // namespace solvarium_test
