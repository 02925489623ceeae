// Hostile connection patterns against a running Solvarium (Brox, 127.0.0.1),
// measured for the README; not a test, nothing is timed against a goal:
//   - an idle-connection flood: the service is started with a soft descriptor
//     limit of 1,024 and gets 3,000 idle TCP connections and 150 that send
//     only "GIOP"; 20 s later its CPU over 5 s, its threads and memory, and
//     how long a new client waits for the answer of getSolverId on a fresh
//     connection;
//   - a client that sends 60 downloads of an 8 MiB file on one connection and
//     reads no reply: the service's memory;
//   - 300 connections that each send 3 MiB of a 16 MiB upload and stop: the
//     service's memory, whether a fresh client is answered, and how long
//     until the memory is given back;
//   - the cap's own cases (for the README's "Connection cap"): strangers at
//     the cap, storms, limits lowered while the service runs, the smallest
//     caps, what displacement costs a key holder that waits, a request
//     whose target is an IIOP profile, and object keys declared longer than
//     memory holds. Cases marked so need root.
// SOLVARIUM_BENCH_SERVICE names another Solvarium binary to measure (an
// earlier build, say).
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/raw_giop.h"

namespace solvarium_test {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time, threads and memory of a process, from /proc.
struct ProcessStats {
  double cpuSeconds = 0;
  long threads = 0;
  double residentMb = 0;
  double peakMb = 0;
};

ProcessStats statsOf(pid_t pid) {
  ProcessStats stats;
  stats.cpuSeconds = cpuSecondsOf(pid);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    long value = 0;
    if (std::sscanf(line.c_str(), "Threads: %ld", &value) == 1) stats.threads = value;
    if (std::sscanf(line.c_str(), "VmRSS: %ld kB", &value) == 1) stats.residentMb = value / 1024.0;
    if (std::sscanf(line.c_str(), "VmHWM: %ld kB", &value) == 1) stats.peakMb = value / 1024.0;
  }
  return stats;
}

std::string answerText(double seconds) {
  if (seconds < 0) return "no answer within 10 s";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}

class FloodBench : public ServiceTest {
 protected:
  // Starts "-solver brox" with the soft descriptor limit `softLimit` and
  // waits for its key files; the address of its solver unit.
  // `prefix` (prlimit and its options, say) goes before the program,
  // `extra` into its environment.
  IiopAddress startService(rlim_t softLimit, const std::vector<std::string>& prefix = {},
                           const Environment& extra = {}) {
    ServiceProcess::Options options = broxOptions();
    if (const char* other = std::getenv("SOLVARIUM_BENCH_SERVICE")) {
      options.program = other;
      options.argv[0] = other;
    }
    for (const auto& [name, value] : extra) options.env[name] = value;
    if (!prefix.empty()) {
      options.argv.insert(options.argv.begin(), prefix.begin(), prefix.end());
      options.program = prefix[0];
    }
    for (const char* file : {"aaS_BROXSolvarium.txt", "instant_aaS_BROXSolvarium.txt"}) {
      ::unlink(workFile(file).c_str());  // an earlier start's
    }
    rlimit saved;
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = std::min(softLimit, saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ServiceProcess& svc = start(options);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // A start that fails answers no address (port 0).
    if (!svc.waitForKeyFiles({"aaS_BROXSolvarium.txt", "instant_aaS_BROXSolvarium.txt"})) return {};
    return iorAddress(readFile(workFile("instant_aaS_BROXSolvarium.txt")));
  }

  // A fresh connection on which getSolverId was answered within 10 s, kept
  // open; -1 when none was.
  static int keyHolderConnection(const IiopAddress& unit) {
    const int fd = connectTo(unit.host, unit.port);
    if (fd < 0) return -1;
    const bool sent = sendThrottled(fd, giopRequest(1, unit.objectKey, "getSolverId", "", false), 0);
    if (sent && readReplyStatus(fd, 10000) == 0) return fd;
    ::close(fd);
    return -1;
  }
  // Seconds until getSolverId on a fresh connection is answered; -1 when no
  // answer came within 10 s.
  static double freshAnswerSeconds(const IiopAddress& unit) {
    const Clock::time_point start = Clock::now();
    const int fd = keyHolderConnection(unit);
    if (fd < 0) return -1;
    ::close(fd);
    return secondsSince(start);
  }
  // The prefix that runs the service as user 45678 (root only), under
  // prlimit's `limit` unless empty; that user may write the test's folders.
  std::vector<std::string> asOwnUser(const std::string& limit = "") {
    for (const std::string& dir : {workDir() + "/..", workDir(), logDir()}) ::chmod(dir.c_str(), 0777);
    std::vector<std::string> prefix = {"/usr/bin/setpriv", "--reuid=45678", "--regid=45678",
                                       "--clear-groups"};
    if (!limit.empty()) prefix.insert(prefix.begin(), {"/usr/bin/prlimit", limit});
    return prefix;
  }
  // The service's descriptors, which it held `idle` of before hostile
  // connections; a second after they closed, how many more it holds, and its
  // CPU (%) over the 2 s after that.
  std::string descriptors() { return "/proc/" + std::to_string(service().pid()) + "/fd"; }
  std::pair<std::size_t, double> aftermath(std::size_t idle) {
    std::this_thread::sleep_for(seconds(1));
    const std::size_t left = listDirectory(descriptors()).size() - idle;
    const ProcessStats calm = statsOf(service().pid());
    std::this_thread::sleep_for(seconds(2));
    return {left, (statsOf(service().pid()).cpuSeconds - calm.cpuSeconds) / 2 * 100};
  }
  // Stops the service with SIGTERM: "exit <code> in <seconds> s".
  std::string stopped() {
    const Clock::time_point stop = Clock::now();
    ::kill(service().pid(), SIGTERM);
    const std::optional<int> code = service().waitForExit(seconds(30));
    char text[64];
    std::snprintf(text, sizeof text, "exit %d in %.3f s", code.value_or(-1), secondsSince(stop));
    return text;
  }
  // A key holder's answers on fresh connections, each closed at once.
  static int answeredOf(const IiopAddress& unit, int calls) {
    int answered = 0;
    while (calls-- > 0) answered += freshAnswerSeconds(unit) >= 0;
    return answered;
  }
};

// A stranger that holds `connections` connections and reopens each one
// closed at once, until destroyed.
class ReopeningStranger {
 public:
  ReopeningStranger(const IiopAddress& to, int connections) : thread_([this, to, connections] {
    std::vector<pollfd> held(connections, pollfd{-1, POLLRDHUP, 0});
    for (pollfd& p : held) p.fd = connectTo(to.host, to.port);
    while (!stop_) {
      if (::poll(held.data(), held.size(), 10) <= 0) continue;
      for (pollfd& p : held) {
        if (p.revents == 0) continue;
        ::close(p.fd);
        p.fd = connectTo(to.host, to.port);
        ++reopened_;
      }
    }
    for (const pollfd& p : held) ::close(p.fd);
  }) {}
  ~ReopeningStranger() {
    stop_ = true;
    thread_.join();
  }
  long reopened() const { return reopened_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> reopened_{0};
  std::thread thread_;
};

TEST_F(FloodBench, IdleConnectionFlood) {
  const IiopAddress unit = startService(1024);
  const pid_t pid = service().pid();
  std::printf("idle service: %ld threads, %.0f MB, a fresh client: %s\n", statsOf(pid).threads,
              statsOf(pid).residentMb, answerText(freshAnswerSeconds(unit)).c_str());

  const int connections = 3000;
  const int unfinished = 150;
  std::vector<int> idle;
  for (int i = 0; i < connections + unfinished; ++i) {
    const int fd = connectTo(unit.host, unit.port);
    if (fd >= 0) idle.push_back(fd);
    if (fd >= 0 && i >= connections) sendThrottled(fd, "GIOP", 0);
  }
  // Starting 3,000 threads takes a few seconds of CPU on a loaded machine.
  std::this_thread::sleep_for(seconds(20));
  const ProcessStats before = statsOf(pid);
  std::this_thread::sleep_for(seconds(5));
  const ProcessStats after = statsOf(pid);
  std::vector<double> answers;
  for (int i = 0; i < 5; ++i) answers.push_back(freshAnswerSeconds(unit));
  // Failures (-1) sort first: the median is an answer only when most came.
  std::sort(answers.begin(), answers.end());
  std::printf("%zu connections (%d of them sent only \"GIOP\"), soft limit 1,024 at start: "
              "service CPU %.0f %% over 5 s, %ld threads, %.0f MB; a fresh client (median of 5): %s\n",
              idle.size(), unfinished, (after.cpuSeconds - before.cpuSeconds) / 5.0 * 100.0, after.threads,
              after.residentMb, answerText(answers[2]).c_str());
  for (int fd : idle) ::close(fd);
  EXPECT_TRUE(service().running());
}

TEST_F(FloodBench, PipelinedDownloadsNotRead) {
  startService(1024);
  const pid_t pid = service().pid();
  writeFile(workFile("eight.bin"), std::string(8 << 20, 'x'));
  ServiceClient files(workDir());
  CORBA::String_var ior = testOrb()->object_to_string(files.fileSystem().in());
  const IiopAddress fileSystem = iorAddress(ior.in());
  const ProcessStats idle = statsOf(pid);

  CdrWriter name;
  name.string("eight.bin");
  std::string requests;
  for (uint32_t id = 1; id <= 60; ++id) {
    requests += giopRequest(id, fileSystem.objectKey, "downloadFile", name.bytes(), false);
  }
  const int fd = connectTo(fileSystem.host, fileSystem.port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sendThrottled(fd, requests, 0));
  std::this_thread::sleep_for(seconds(5));
  const ProcessStats loaded = statsOf(pid);
  std::printf("60 pipelined 8 MiB downloads, no reply read: service %.0f MB resident "
              "(peak %.0f MB; idle %.0f MB), %ld threads\n",
              loaded.residentMb, loaded.peakMb, idle.residentMb, loaded.threads);
  ::close(fd);
  EXPECT_TRUE(service().running());
}

TEST_F(FloodBench, UnfinishedUploadsPinMemory) {
  startService(1 << 16);
  const pid_t pid = service().pid();
  ServiceClient files(workDir());
  CORBA::String_var ior = testOrb()->object_to_string(files.fileSystem().in());
  const IiopAddress fileSystem = iorAddress(ior.in());
  const ProcessStats idle = statsOf(pid);

  CdrWriter arguments;
  arguments.string("upload.bin");
  arguments.octets(std::string(16 << 20, 'u'));
  const std::string whole =
      giopRequest(1, fileSystem.objectKey, "uploadFile", arguments.bytes(), false);
  const std::string part = whole.substr(0, whole.size() - (13 << 20));  // 3 MiB of the file
  const int connections = 300;
  std::vector<int> stalled(connections, -1);
  std::vector<std::thread> senders;
  for (int w = 0; w < 8; ++w) {
    senders.emplace_back([&, w] {
      for (int i = w; i < connections; i += 8) {
        stalled[i] = connectTo(fileSystem.host, fileSystem.port);
        if (stalled[i] >= 0) sendThrottled(stalled[i], part, 0);
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  const Clock::time_point sent = Clock::now();
  std::this_thread::sleep_for(seconds(3));
  const ProcessStats loaded = statsOf(pid);
  const double fresh = freshAnswerSeconds(iorAddress(readFile(workFile("instant_aaS_BROXSolvarium.txt"))));
  // Given back: resident memory within 64 MB of idle again (at most 200 s).
  double released = -1;
  while (secondsSince(sent) < 200) {
    if (statsOf(pid).residentMb < idle.residentMb + 64) {
      released = secondsSince(sent);
      break;
    }
    std::this_thread::sleep_for(seconds(1));
  }
  std::printf("%d connections with 3 MiB of a 16 MiB upload each: service %.0f MB resident "
              "(idle %.0f MB), %ld threads; a fresh client: %s; memory given back after %s\n",
              connections, loaded.residentMb, idle.residentMb, loaded.threads,
              answerText(fresh).c_str(),
              released < 0 ? "more than 200 s" : (std::to_string(static_cast<int>(released)) + " s").c_str());
  for (int fd : stalled) {
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(service().running());
}

TEST_F(FloodBench, IdleConnectionsUnderAnAddressSpaceLimit) {
  const IiopAddress unit = startService(1 << 16, {"/usr/bin/prlimit", "--as=1073741824", "--"});
  const pid_t pid = service().pid();
  const auto vmKb = [&] {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    return std::stol(status.substr(status.find("VmSize:") + 7));
  };
  const long idleKb = vmKb();
  std::vector<int> idle;
  for (int i = 0; i < 2000; ++i) idle.push_back(connectTo(unit.host, unit.port));
  std::this_thread::sleep_for(seconds(3));
  const long held = std::count_if(idle.begin(), idle.end(), [](int fd) { return !closedWithin(fd, 0); });
  int answered = 0;
  for (int i = 0; i < 5; ++i) answered += freshAnswerSeconds(unit) >= 0;
  std::printf("RLIMIT_AS 1 GB at start: %ld of 2,000 idle connections held, %.0f kB of address "
              "space each (VmSize %ld -> %ld MB); a new key holder answered %d of 5 times\n",
              held, double(vmKb() - idleKb) / held, idleKb / 1024, vmKb() / 1024, answered);
  for (int fd : idle) ::close(fd);
}

TEST_F(FloodBench, StormAtTheCap) {
  const IiopAddress unit = startService(1 << 16, {}, {{"AAS_MAX_CONNECTIONS", "200"}});
  const pid_t pid = service().pid();
  std::vector<int> holders(150);
  for (int& fd : holders) fd = keyHolderConnection(unit);
  int samples = 0, answered = 0;
  long peak = 0;
  const long made = connectionStorm(unit.host, unit.port, 10, [&] {  // a call every 50 ms
    peak = std::max(peak, statsOf(pid).threads);
    if (++samples % 10 == 0) answered += freshAnswerSeconds(unit) >= 0;
  });
  std::printf("cap 200, 150 key holders held: a storm of %ld connections in 10 s (FIN, RST, "
              "half-closed, \"GIOP\" and RST): %ld threads at most; new key holders answered %d of "
              "%d; %ld of the 150 kept\n", made, peak, answered, samples / 10,
              std::count_if(holders.begin(), holders.end(), [](int fd) { return !closedWithin(fd, 0); }));
  for (int fd : holders) ::close(fd);
}

TEST_F(FloodBench, StrangerHoldsTheCap) {
  const IiopAddress unit = startService(1 << 16, {}, {{"AAS_MAX_CONNECTIONS", "50"}});
  std::vector<int> held(50, -1);
  int answered = 0;
  for (int call = 0; call < 90; ++call) {
    for (int& fd : held) {  // the stranger reopens what closes, and asks for a made-up key
      if (fd >= 0 && !closedWithin(fd, 0)) continue;
      ::close(fd);
      fd = connectTo(unit.host, unit.port);
      sendThrottled(fd, giopLocateRequest(1, "made-up key"), 0);
    }
    answered += freshAnswerSeconds(unit) >= 0;
    std::this_thread::sleep_for(milliseconds(50));
  }
  std::printf("cap 50, a stranger holding 50 connections (made-up keys, closed ones reopened): "
              "key holders answered %d of 90; %ld threads\n", answered, statsOf(service().pid()).threads);
  for (int fd : held) ::close(fd);
}

TEST_F(FloodBench, StrangerUnderAThreadLimit) {
  const IiopAddress unit =
      startService(1 << 16, asOwnUser("--nproc=200"), {{"KORLEN_SESSION_MANAGER_SOCKET", ""}});
  std::vector<int> stranger(300);
  for (int& fd : stranger) fd = connectTo(unit.host, unit.port);
  int answered = 0;
  for (int i = 0; i < 5; ++i) answered += freshAnswerSeconds(unit) >= 0;
  std::printf("RLIMIT_NPROC 200 for a user of its own (cap 68), a stranger's 300 connections: key "
              "holders answered %d of 5; %ld threads\n", answered, statsOf(service().pid()).threads);
  for (int fd : stranger) ::close(fd);
}

TEST_F(FloodBench, ProfileAddressedRequest) {
  const IiopAddress unit = startService(1 << 16, {}, {{"AAS_MAX_CONNECTIONS", "60"}});
  const int fd = connectTo(unit.host, unit.port);
  const ProcessStats before = statsOf(service().pid());
  const Clock::time_point start = Clock::now();
  sendThrottled(fd, giopRequestByProfile(1, 1, unit.host, unit.port, unit.objectKey, "getSolverId"), 0);
  long bytes = 0;
  for (ssize_t got = 1; got > 0 && secondsSince(start) < 3;) {  // read as a client would
    char sink[65536];
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0) bytes += (got = ::recv(fd, sink, sizeof sink, 0)) > 0 ? got : 0;
  }
  std::this_thread::sleep_until(start + seconds(3));
  std::printf("a Request whose target is an IIOP profile, replies read for 3 s: service CPU %.0f %% "
              "(floor: idle, 0 %%), %ld bytes of replies, the connection %s\n",
              (statsOf(service().pid()).cpuSeconds - before.cpuSeconds) / 3 * 100, bytes,
              closedWithin(fd, 0) ? "closed" : "open");
  ::close(fd);

  // 120 more, LocateRequests and oneway Requests so addressed, each closed at
  // once; then a storm of 100 connections a second, a key holder calling once
  // a second; then a stop.
  const std::size_t idle = listDirectory(descriptors()).size();
  for (int i = 0; i < 120; ++i) {
    const int hostile = connectTo(unit.host, unit.port);
    sendThrottled(hostile, giopRequestByProfile(1, 1, unit.host, unit.port, unit.objectKey,
                                                i % 2 == 0 ? "" : "getSolverId", 0), 0);
    ::close(hostile);
  }
  const auto [left, cpu] = aftermath(idle);
  int answered = 0;
  for (int second = 0; second < 4; ++second) {
    for (int i = 0; i < 100; ++i) {
      ::close(connectTo(unit.host, unit.port));
      std::this_thread::sleep_for(milliseconds(10));
    }
    answered += freshAnswerSeconds(unit) >= 0;
  }
  std::printf("AAS_MAX_CONNECTIONS=60, 120 LocateRequests and oneway Requests so addressed, each "
              "closed at once: %zu descriptors left open, service CPU %.0f %% over 2 s after; then "
              "a storm of 100 connections a second: a key holder answered %d of 4; a stop: %s\n",
              left, cpu, answered, stopped().c_str());
}

// Under an address-space limit of 600 MB set on the running service, 60
// connections, each closed at once, that declare an object key of 1 GiB
// (oneway and two-way Requests of GIOP 1.0, 1.1 and 1.2 in turn).
TEST_F(FloodBench, ObjectKeyBeyondMemory) {
  const IiopAddress unit = startService(1 << 16);
  const rlimit small{600000000, 600000000};
  ::prlimit(service().pid(), RLIMIT_AS, &small, nullptr);
  const std::size_t idle = listDirectory(descriptors()).size();
  std::vector<double> closing;
  for (int i = 0; i < 60; ++i) {
    const int fd = connectTo(unit.host, unit.port);
    const Clock::time_point start = Clock::now();
    sendThrottled(fd, giopRequestDeclaringKey(static_cast<uint8_t>(i % 3), i % 2 == 1, 1U << 30), 0);
    if (closedWithin(fd, 1000)) closing.push_back(secondsSince(start));
    ::close(fd);
  }
  std::sort(closing.begin(), closing.end());
  const auto [left, cpu] = aftermath(idle);
  const int answered = answeredOf(unit, 5);
  std::printf("RLIMIT_AS 600 MB on the running service, 60 Requests declaring an object key of 1 GiB "
              "(oneway and two-way, GIOP 1.0-1.2), each closed at once: %zu closed by the service "
              "within 1 s (median %s), %zu descriptors left open, service CPU %.0f %% over 2 s after; "
              "a key holder answered %d of 5; a stop: %s\n",
              closing.size(), closing.empty() ? "-" : answerText(closing[closing.size() / 2]).c_str(),
              left, cpu, answered, stopped().c_str());
}

TEST_F(FloodBench, LimitsLoweredAtRunTime) {  // RLIMIT_NPROC: root
  struct Lowered { const char* name; __rlimit_resource resource; rlim_t value; int strangers; };
  for (const Lowered& lowered : {Lowered{"RLIMIT_AS 600 MB", RLIMIT_AS, 600000000, 2000},
                                 Lowered{"RLIMIT_NPROC 200", RLIMIT_NPROC, 200, 300},
                                 Lowered{"RLIMIT_NOFILE 200", RLIMIT_NOFILE, 200, 300}}) {
    const bool ownUser = lowered.resource == RLIMIT_NPROC;
    const IiopAddress unit = startService(1 << 16, ownUser ? asOwnUser() : std::vector<std::string>(),
                                          {{"KORLEN_SESSION_MANAGER_SOCKET", ""}});
    std::vector<int> stranger(lowered.strangers);
    for (int& fd : stranger) fd = connectTo(unit.host, unit.port);
    std::this_thread::sleep_for(seconds(3));
    const rlimit limit{lowered.value, lowered.value};
    ::prlimit(service().pid(), lowered.resource, &limit, nullptr);
    const int answered = answeredOf(unit, 5);
    const ProcessStats before = statsOf(service().pid());
    std::this_thread::sleep_for(seconds(2));
    const ProcessStats after = statsOf(service().pid());
    std::printf("%s set on the running service, a stranger's %d idle connections: a key holder "
                "answered %d of 5 (goal 5); then service CPU %.0f %% over 2 s, %ld threads\n",
                lowered.name, lowered.strangers, answered,
                (after.cpuSeconds - before.cpuSeconds) / 2 * 100, after.threads);
    for (const int fd : stranger) ::close(fd);
  }
  // At the descriptor limit with key holders' connections alone: nobody to
  // displace, and a newcomer waits.
  const IiopAddress unit = startService(1 << 16);
  std::vector<int> holders(150);
  for (int& fd : holders) fd = keyHolderConnection(unit);
  const rlimit fewest{100, 100};
  ::prlimit(service().pid(), RLIMIT_NOFILE, &fewest, nullptr);
  const int waiting = connectTo(unit.host, unit.port);
  const ProcessStats before = statsOf(service().pid());
  std::this_thread::sleep_for(seconds(2));
  std::printf("RLIMIT_NOFILE 100 set on the running service, 150 key holders' connections and a "
              "newcomer: service CPU %.0f %% over 2 s (goal: near 0, not a core)\n",
              (statsOf(service().pid()).cpuSeconds - before.cpuSeconds) / 2 * 100);
  for (const int fd : holders) ::close(fd);
  ::close(waiting);
}

TEST_F(FloodBench, SmallestCaps) {  // the thread limit: root
  IiopAddress unit = startService(1 << 16, {"/usr/bin/prlimit", "--as=40000000", "--"});
  const int stranger = connectTo(unit.host, unit.port);
  std::this_thread::sleep_for(milliseconds(200));
  std::printf("RLIMIT_AS 40 MB at start (a cap of 1), a stranger's idle connection: back-to-back "
              "key holder calls answered %d of 40 (goal 40)\n", answeredOf(unit, 40));
  ::close(stranger);

  for (const int cap : {1, 2}) {
    unit = startService(1 << 16, {}, {{"AAS_MAX_CONNECTIONS", std::to_string(cap)}});
    const ReopeningStranger reopening(unit, 2);
    std::this_thread::sleep_for(milliseconds(200));
    const Clock::time_point start = Clock::now();
    const int answered = answeredOf(unit, 40);
    std::printf("AAS_MAX_CONNECTIONS=%d, a stranger that reopens its 2 connections at once: "
                "back-to-back key holder calls answered %d of 40 (goal 40) in %.2f s\n", cap,
                answered, secondsSince(start));
  }
  unit = startService(1 << 16, {"/usr/bin/taskset", "-c", "0"}, {{"AAS_MAX_CONNECTIONS", "1"}});
  std::printf("AAS_MAX_CONNECTIONS=1 on one CPU (taskset), no stranger: back-to-back key holder "
              "calls answered %d of 200 (goal 200)\n", answeredOf(unit, 200));

  unit = startService(1 << 16, {}, {{"AAS_MAX_CONNECTIONS", "50"}});
  std::vector<int> held(50);
  for (int& fd : held) fd = keyHolderConnection(unit);
  int answered = 0;
  for (int i = 0; i < 40; ++i) answered += (::close(held[i]), held[i] = keyHolderConnection(unit)) >= 0;
  std::printf("AAS_MAX_CONNECTIONS=50 full of a key holder's connections, one closed and a call "
              "at once: answered %d of 40 (goal 40)\n", answered);
  for (const int fd : held) ::close(fd);

  for (int limit = 5; limit <= 12; ++limit) {
    unit = startService(1 << 16, asOwnUser("--nproc=" + std::to_string(limit)),
                        {{"KORLEN_SESSION_MANAGER_SOCKET", ""}});
    if (unit.port == 0) continue;
    const int idle = connectTo(unit.host, unit.port);
    std::this_thread::sleep_for(milliseconds(200));
    std::printf("least RLIMIT_NPROC that serves (a user of its own): %d (below it start-up fails "
                "with 1); with a stranger's idle connection a key holder answered %d of 5 (goal 5)\n",
                limit, answeredOf(unit, 5));
    ::close(idle);
    break;
  }
}

TEST_F(FloodBench, StrangerReopensAtTheFullCap) {
  const IiopAddress unit = startService(1 << 16);
  const ReopeningStranger stranger(unit, 4010);
  std::this_thread::sleep_for(seconds(5));
  const ProcessStats before = statsOf(service().pid());
  const long reopened = stranger.reopened();
  std::vector<double> answers;
  for (const Clock::time_point start = Clock::now(); secondsSince(start) < 5;) {
    answers.push_back(freshAnswerSeconds(unit));
  }
  const ProcessStats after = statsOf(service().pid());
  std::sort(answers.begin(), answers.end());
  std::printf("the default cap held by a stranger that reopens each connection closed: %zu fresh "
              "key-holder calls in 5 s, %ld unanswered, median %s; %ld reopened; service CPU "
              "%.0f %%, %ld threads\n", answers.size(), std::count(answers.begin(), answers.end(), -1.0),
              answerText(answers[answers.size() / 2]).c_str(), stranger.reopened() - reopened,
              (after.cpuSeconds - before.cpuSeconds) / 5 * 100, after.threads);
}

TEST_F(FloodBench, DisplacementPrice) {
  const IiopAddress unit = startService(1 << 16, {}, {{"AAS_MAX_CONNECTIONS", "50"}});
  constexpr int kRate = 1500;  // a second: the service admits about 2,000 (this machine)
  for (const int delayMs : {0, 10, 20, 30, 50, 100}) {
    std::atomic<bool> stop{false};
    std::thread stranger([&] {  // idle connections at kRate, the last 1,000 held
      std::vector<int> ring(1000, -1);
      const Clock::time_point start = Clock::now();
      for (std::size_t i = 0; !stop; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / kRate));
        ::close(ring[i % ring.size()]);
        ring[i % ring.size()] = connectTo(unit.host, unit.port);
      }
      for (const int fd : ring) ::close(fd);
    });
    int calls = 0, answered = 0;
    for (const Clock::time_point start = Clock::now(); secondsSince(start) < 5; ++calls) {
      const int fd = connectTo(unit.host, unit.port);  // a key holder's fresh connection
      std::this_thread::sleep_for(milliseconds(delayMs));
      sendThrottled(fd, giopRequest(1, unit.objectKey, "getSolverId", "", false), 0);
      answered += readReplyStatus(fd, 2000) == 0;
      ::close(fd);
    }
    stop = true;
    stranger.join();
    std::printf("AAS_MAX_CONNECTIONS=50, a stranger's idle connections at %d a second: a key "
                "holder's first request %d ms after its connect answered %d of %d (the rest "
                "displaced meanwhile; (cap - marked) / rate = %d ms)\n", kRate, delayMs, answered,
                calls, 50 * 1000 / kRate);
  }
}

}  // namespace
}  // namespace solvarium_test
