// What anyone who reaches the port, or another local user, could do before:
// stray GIOP fragments, guessable object keys, readable key files, a reused
// solver pid, client values taken as program options.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <utility>

#include "platform/sanitized_build.h"
#include "tests/support/brox_e2e_fixture.h"
#include "tests/support/grend_e2e_fixture.h"
#include "tests/support/raw_giop.h"

namespace solvarium_test {
namespace {

// Sends `bytes` on `connections` fresh connections, four at a time, reading
// whatever comes back for a moment before each is closed.
void sendOnFreshConnections(const IiopAddress& to, const std::string& bytes, int connections) {
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = w; i < connections; i += 4) {
        const int fd = connectTo(to.host, to.port);
        if (fd < 0) return;
        sendThrottled(fd, bytes, 0);
        char sink[4096];
        pollfd ready{fd, POLLIN, 0};
        while (::poll(&ready, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        ::close(fd);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

// A "sleep" child of the test process under process id `pid`, until it is
// killed; -1 when none could be made within ten seconds. As root the kernel's
// last pid is set to `pid` - 1 before each start; otherwise starts go on
// until the id comes round.
class ProcessWithPid {
 public:
  explicit ProcessWithPid(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("3600"), nullptr};
    char* const noEnvironment[] = {nullptr};
    while (pid_ != pid && std::chrono::steady_clock::now() < deadline) {
      end();
      const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        const std::string last = std::to_string(pid - 1);
        const ssize_t written = ::write(fd, last.data(), last.size());  // root only
        static_cast<void>(written);
        ::close(fd);
      }
      if (::posix_spawn(&pid_, "/bin/sleep", nullptr, nullptr, argv, noEnvironment) != 0) pid_ = -1;
    }
    if (pid_ != pid) end();
  }
  ~ProcessWithPid() { end(); }
  ProcessWithPid(const ProcessWithPid&) = delete;
  ProcessWithPid& operator=(const ProcessWithPid&) = delete;
  pid_t pid() const { return pid_; }

 private:
  void end() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
};

mode_t permissionsOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask of the test process (and so of the service it starts).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

class NetworkHardeningTest : public BroxE2eTest {
 protected:
  static std::string objectKey(CORBA::Object_ptr reference) {
    CORBA::String_var ior = testOrb()->object_to_string(reference);
    return iorAddress(ior.in()).objectKey;
  }
  // Starts "-solver brox" with `extra` in its environment (under `prefix`, a
  // program that runs it) and waits for the key of its solver unit.
  void restart(const Environment& extra, const std::vector<std::string>& prefix = {}) {
    ServiceProcess::Options options = broxOptions();
    options.env.insert(extra.begin(), extra.end());
    options.argv.insert(options.argv.begin(), prefix.begin(), prefix.end());
    options.program = options.argv[0];
    ::unlink(workFile(kUnitFile).c_str());
    ASSERT_TRUE(start(options).waitForKeyFiles({kUnitFile}));
    unit = iorAddress(readFile(workFile(kUnitFile)));
  }
  // getSolverId answered on a fresh connection, which is kept in `held`.
  bool call() {
    held.push_back(connectTo(unit.host, unit.port));
    sendThrottled(held.back(), giopRequest(1, unit.objectKey, "getSolverId", "", false), 0);
    return readReplyStatus(held.back(), 10000) == 0;
  }
  int answered(int calls, int got = 0) {  // each connection closed at once
    while (calls-- > 0) got += call(), ::close(held.back()), held.pop_back();
    return got;
  }
  ~NetworkHardeningTest() override { for (const int fd : held) ::close(fd); }
  const char* kUnitFile = "instant_aaS_BROXSolvarium.txt";
  IiopAddress unit;
  std::vector<int> held;
};

TEST_F(NetworkHardeningTest, StrayFragmentsLeaveTheServiceServing) {
  startService();
  CORBA::String_var ior = testOrb()->object_to_string(client().scripting().in());
  const IiopAddress to = iorAddress(ior.in());
  ASSERT_GT(to.port, 0);
  const std::string bogus = "no such object";
  std::string pairs;
  for (uint32_t id = 1; id <= 20; ++id) {
    pairs += giopRequest(id, bogus, "getSolverId", "", false) + giopFragment(id);
  }
  const std::vector<std::pair<const char*, std::string>> sequences = {
      {"1.2 Request, Fragment", giopRequest(5, bogus, "getSolverId", "", false) + giopFragment(5)},
      {"1.2 Request on a real key, Fragment",
       giopRequest(5, to.objectKey, "getAcessType", "", false) + giopFragment(5)},
      {"1.0 Request, 1.2 Fragment", giopRequest1x(0, 5, bogus, "getSolverId") + giopFragment(5)},
      {"1.1 Request, 1.2 Fragment", giopRequest1x(1, 5, bogus, "getSolverId") + giopFragment(5)},
      {"LocateRequest, Fragment", giopLocateRequest(5, bogus) + giopFragment(5)},
      {"Request, CancelRequest, Fragment",
       giopRequest(5, to.objectKey, "getAcessType", "", false) + giopCancelRequest(5) +
           giopFragment(5)},
      {"twenty Request+Fragment pairs", pairs}};
  for (const auto& sequence : sequences) {
    sendOnFreshConnections(to, sequence.second, 200);
    ASSERT_TRUE(service().running()) << "ended by: " << sequence.first;
  }
  EXPECT_EQ(client().execute("aaS.implements.suggest"), "True");
}

// `message` built with a key of `keySize` bytes, its key length (the first
// little-endian ulong of that value after the header) made `length`.
std::string withKeyLength(std::string message, uint32_t keySize, uint32_t length) {
  CdrWriter size;
  size.ulong(keySize);
  CdrWriter replacement;
  replacement.ulong(length);
  const std::string::size_type at = message.find(size.bytes(), 12);
  if (at != std::string::npos) message.replace(at, 4, replacement.bytes());
  return message;
}

TEST_F(NetworkHardeningTest, ObjectKeyLengthsOfTwoGiBAndMoreLeaveTheServiceServing) {
  startService();
  CORBA::String_var ior = testOrb()->object_to_string(client().scripting().in());
  const IiopAddress to = iorAddress(ior.in());
  ASSERT_GT(to.port, 0);
  const uint32_t keySize = 1024 * 1024;
  const std::string key(keySize, 'A');
  const std::vector<std::pair<const char*, std::string>> forms = {
      {"1.2 Request", giopRequest(7, key, "getSolverId", "", false)},
      {"1.2 Request, fragmented",
       giopRequest(7, key, "getSolverId", "", true) + giopFragment(7)},
      {"1.2 LocateRequest", giopLocateRequest(7, key)},
      {"1.0 Request", giopRequest1x(0, 7, key, "getSolverId")},
      {"1.1 LocateRequest", giopLocateRequest1x(1, 7, key)}};
  for (const uint32_t length : {0x80000000U, 0xFFFFFFF0U}) {
    for (const auto& form : forms) {
      const std::string message = withKeyLength(form.second, keySize, length);
      ASSERT_NE(message, form.second) << form.first;
      sendOnFreshConnections(to, message, 4);
      ASSERT_TRUE(service().running()) << "ended by: " << form.first << ", key length " << length;
    }
  }
  EXPECT_EQ(client().execute("aaS.implements.suggest"), "True");
}

// The service's stderr.txt as a pipe of 4 KiB that is read only when asked;
// a file again, with what was read, once the test is done (for the fixture).
class UnreadStderr {
 public:
  explicit UnreadStderr(std::string path) : path_(std::move(path)) {
    ::unlink(path_.c_str());
    if (::mkfifo(path_.c_str(), 0600) == 0) {
      reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (reader_ >= 0) ::fcntl(reader_, F_SETPIPE_SZ, 4096);
  }
  ~UnreadStderr() {
    read();
    if (reader_ >= 0) ::close(reader_);
    ::unlink(path_.c_str());
    writeFile(path_, text_);
  }
  UnreadStderr(const UnreadStderr&) = delete;
  UnreadStderr& operator=(const UnreadStderr&) = delete;
  bool ready() const { return reader_ >= 0; }
  // Everything read so far, after reading what is there now.
  const std::string& read() {
    char buffer[65536];
    ssize_t got;
    while (reader_ >= 0 && (got = ::read(reader_, buffer, sizeof buffer)) > 0) {
      text_.append(buffer, static_cast<std::size_t>(got));
    }
    return text_;
  }

 private:
  std::string path_;
  int reader_ = -1;
  std::string text_;
};

// A refused download quotes the client's name on stderr; with stderr a pipe
// that nobody reads, the calls and every later one still answer at once, and
// the lines that did not fit are counted once the pipe is read again.
TEST_F(NetworkHardeningTest, StderrThatNobodyReadsHoldsUpNoCall) {
  UnreadStderr err(logDir() + "/stderr.txt");
  ASSERT_TRUE(err.ready());
  startService();
  KORLEN_AAS_v1_0_0::Solvers::ICoFileSystem_var fs = client().fileSystem();
  omniORB::setClientCallTimeout(fs.in(), 5000);
  const std::string name = "../" + std::string(70 * 1024, 'n');
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    const Outcome refused = capture([&] {
      KORLEN_AAS_v1_0_0::Types::CoOctetBuffer_var content = fs->downloadFile(name.c_str());
      return std::string();
    });
    ASSERT_EQ(refused.exception, "EUnknown") << "call " << i << ": " << refused;
  }
  EXPECT_EQ(client().execute("aaS.implements.suggest"), "True");
  EXPECT_LT(std::chrono::steady_clock::now() - begin, seconds(20));

  // Read again: the lines come, each cut short, then the count of those dropped.
  const std::string dropped = " diagnostic lines dropped";
  waitUntil([&] { return err.read().find(dropped) != std::string::npos; }, seconds(5));
  EXPECT_NE(err.read().find(dropped), std::string::npos);
  EXPECT_EQ(err.read().find(std::string(1000, 'n')), std::string::npos);
}

TEST_F(NetworkHardeningTest, ObjectKeysAreRandomAndDescriptorsRaised) {
  // Started with a soft descriptor limit of 1,024: the service raises its own.
  rlimit limit;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  startService();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit served;
  ASSERT_EQ(::prlimit(service().pid(), RLIMIT_NOFILE, nullptr, &served), 0);
  EXPECT_EQ(served.rlim_cur, served.rlim_max);

  // Every object's key ends in its own random id: no counter, no shared part.
  const std::vector<std::string> keys = {
      objectKey(client().solverUnit().in()), objectKey(client().scripting().in()),
      objectKey(client().fileSystem().in()), objectKey(client().broxUnit().in())};
  KORLEN_AAS_v1_0_0::Solvers::ICoSolverUnit_var instant =
      client().solverUnit()->getInstantSolverUnit();
  EXPECT_EQ(objectKey(instant.in()), keys[0]);
  for (std::size_t a = 0; a < keys.size(); ++a) {
    ASSERT_GE(keys[a].size(), 16u);
    for (std::size_t b = a + 1; b < keys.size(); ++b) {
      int differing = 0;
      for (std::size_t i = 1; i <= 16; ++i) {
        differing += keys[a][keys[a].size() - i] != keys[b][keys[b].size() - i];
      }
      EXPECT_GE(differing, 12) << "objects " << a << " and " << b;
    }
  }
}

TEST_F(NetworkHardeningTest, KeyFilesAreTheOwnersAloneUnderAnyUmask) {
  writeFile(workFile("aaS_BROXSolvarium.txt"), "old", 0644);
  {
    ScopedUmask open(0);
    startService();
  }
  EXPECT_EQ(permissionsOf(workFile("aaS_BROXSolvarium.txt")), 0600u);
  EXPECT_EQ(permissionsOf(workFile("instant_aaS_BROXSolvarium.txt")), 0600u);
  // Other files keep the usual rule.
  client().execute("aaS.save_report_plots_with_persisted_data monitor.json");
  EXPECT_EQ(permissionsOf(workFile("monitor.json")), 0666u);
}

TEST_F(NetworkHardeningTest, SolverPidTakenByAnotherProcessStillEndsTheService) {
  startService();
  ASSERT_TRUE(sessionManager().waitForBytes(1, seconds(5)));
  const pid_t solverPid = solver().pid();
  solver().kill();
  const auto gone = std::chrono::steady_clock::now();
  ProcessWithPid impostor(solverPid);
  if (impostor.pid() != solverPid) GTEST_SKIP() << "no process could take pid " << solverPid;
  EXPECT_EQ(client().execute("aaS.get_status"), "solver-shutdown\n");
  EXPECT_EQ(service().waitForExit(seconds(75)), std::optional<int>(0)) << service().stdoutText();
  EXPECT_LE(std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now() - gone).count(),
            65);
}

TEST_F(NetworkHardeningTest, ClientValuesNeverReachAProgramAsOptions) {
  makeDir("-x.dir");
  makeDir("-x");
  startService();
  fakes().setDefaultOutput("data", "\"It\",\"R\"\n1,0.5\n");
  // Paths go with "./" before them.
  json("aaS.list_monitors_with_persisted_data session-name -x");
  EXPECT_EQ(client().execute("aaS.terminate_solver -x").substr(0, 23), "broxstop -directory -x\n");
  // Other values are refused.
  for (const char* value : {"-x", "\"-x\""}) {
    const std::string command =
        std::string("aaS.list_monitors_with_persisted_data variable-list ") + value;
    EXPECT_TRUE(isException(client().tryExecute(command), "EInvalidArgument",
                            {{"description", "Invalid value for argument:\nvariable-list"},
                             {"operation", command},
                             {"position", "2"}}));
  }
  const auto monitorCalls = fakes().calls("broxmondata");
  const auto stopCalls = fakes().calls("broxstop");
  ASSERT_EQ(monitorCalls.size(), 1u);
  ASSERT_EQ(stopCalls.size(), 1u);
  EXPECT_EQ(FakePrograms::argumentAfter(monitorCalls[0], "-dir"), "./-x.dir");
  EXPECT_EQ(FakePrograms::argumentAfter(stopCalls[0], "-directory"), "./-x");
  for (const auto& call : {monitorCalls[0], stopCalls[0]}) {
    for (const std::string& argument : call) EXPECT_NE(argument.compare(0, 2, "-x"), 0);
  }
}

// Above a few hundred connections the ORB used to serve from its pool, where
// a message that never ends holds a pool thread: 150 of them starved everyone.
// Under an address-space limit of 1 GB set at start, they all fit.
TEST_F(NetworkHardeningTest, IdleAndUnfinishedConnectionsHoldUpNoNewClient) {
  ServiceProcess::Options limited = broxOptions();
  if (!solvarium::platform::kSanitizedBuild) {
    limited.program = "/usr/bin/prlimit";
    limited.argv.insert(limited.argv.begin(), {"prlimit", "--as=1073741824", "--"});
  }
  ASSERT_TRUE(start(limited).waitForKeyFiles({"instant_aaS_BROXSolvarium.txt"}));
  const IiopAddress unit = iorAddress(readFile(workFile("instant_aaS_BROXSolvarium.txt")));
  std::vector<int> held;
  for (int i = 0; i < 450; ++i) held.push_back(connectTo(unit.host, unit.port));
  for (int i = 300; i < 450; ++i) ASSERT_TRUE(sendThrottled(held[i], "GIOP", 0));
  std::this_thread::sleep_for(seconds(1));
  const auto begin = std::chrono::steady_clock::now();
  const int fd = connectTo(unit.host, unit.port);
  ASSERT_TRUE(sendThrottled(fd, giopRequest(1, unit.objectKey, "getSolverId", "", false), 0));
  EXPECT_EQ(readReplyStatus(fd, 10000), 0);
  // Measured well under 1 s; a freeze lasted minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, seconds(5));
  ::close(fd);
  for (const int connection : held) {
    EXPECT_FALSE(closedWithin(connection, 0));
    ::close(connection);
  }
}

// The sockets that process `pid` holds, its listener included.
int socketsOf(int pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
  int count = 0;
  for (const std::string& name : listDirectory(dir)) {
    char target[16] = "";
    count += ::readlink((dir + name).c_str(), target, sizeof target - 1) > 0 &&
             std::string(target).rfind("socket:", 0) == 0;
  }
  return count;
}

// At the cap a newcomer displaces the oldest connection that has carried no
// request to the service's objects: a stranger who holds the cap and asks
// for made-up keys shuts out no key holder, a storm of connections costs no
// more threads than the cap and 64, and only when every connection is a key
// holder's is a newcomer refused (the count of such lines follows at the end
// of their interval, and at exit). A declared key too big for memory drops
// its connection with one line (not under sanitizers, nor the count at exit).
TEST_F(NetworkHardeningTest, AStrangerAtTheConnectionCapShutsOutNoKeyHolder) {
  const std::string file = "instant_aaS_BROXSolvarium.txt";
  ServiceProcess::Options options = broxOptions();
  options.env["AAS_MAX_CONNECTIONS"] = "0";  // no number: the default, not a cap of 0
  ASSERT_TRUE(start(options).waitForKeyFiles({file}));
  EXPECT_TRUE(service().waitForStderr("AAS_MAX_CONNECTIONS '0' is not a positive number"));
  IiopAddress unit = iorAddress(readFile(workFile(file)));
  const auto keyHolder = [&] {  // a fresh connection, answered and kept
    const int fd = connectTo(unit.host, unit.port);
    EXPECT_TRUE(sendThrottled(fd, giopRequest(1, unit.objectKey, "getSolverId", "", false), 0));
    EXPECT_EQ(readReplyStatus(fd, 10000), 0);
    return fd;
  };
  ::close(keyHolder());
  ::unlink(workFile(file).c_str());
  options.env["AAS_MAX_CONNECTIONS"] = "040";
  ASSERT_TRUE(start(options).waitForKeyFiles({file}));
  unit = iorAddress(readFile(workFile(file)));
  const int pid = service().pid();
  const int base = socketsOf(pid);
  std::vector<int> stranger;
  for (int i = 0; i < 40; ++i) {
    stranger.push_back(connectTo(unit.host, unit.port));
    sendThrottled(stranger.back(), giopLocateRequest(1, "made-up key"), 0);
  }
  EXPECT_TRUE(waitUntil([&] { return socketsOf(pid) == base + 40; }, seconds(10)));
  std::vector<int> holders = {keyHolder()};  // displaces one of them
  EXPECT_TRUE(waitUntil([&] {
    return std::count_if(stranger.begin(), stranger.end(), [](int fd) { return closedWithin(fd, 0); }) == 1;
  }, seconds(10)));
  long peak = 0;
  connectionStorm(unit.host, unit.port, 2, [&] {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    peak = std::max(peak, std::stol(status.substr(status.find("Threads:") + 8)));
  });
  EXPECT_LE(peak, 40 + 64);
  ASSERT_TRUE(sendThrottled(holders[0], giopRequest(2, unit.objectKey, "getSolverId", "", false), 0));
  EXPECT_EQ(readReplyStatus(holders[0], 10000), 0);
  while (holders.size() < 40) holders.push_back(keyHolder());
  const auto refused = [&] {
    const int fd = connectTo(unit.host, unit.port);
    sendThrottled(fd, giopRequest(1, unit.objectKey, "getSolverId", "", false), 0);
    EXPECT_TRUE(closedWithin(fd, 10000));  // at once, but sanitizer builds under load are slow
    ::close(fd);
  };
  for (int i = 0; i < 5; ++i) refused();
  const std::string line = "Connection refused: 40 connections are open, the most allowed "
                           "(AAS_MAX_CONNECTIONS and the descriptor, task and address-space "
                           "limits), each has carried a request to the service's objects; ";
  EXPECT_TRUE(service().waitForStderr("(2 more lines like \"" + line + "5 refused\" in 10 s)\n",
                                      seconds(20)));
  refused();
  for (const int fd : holders) ::close(fd);
  for (const int fd : stranger) ::close(fd);

  // A key of 1 GiB declared by oneway and two-way Requests of GIOP 1.0-1.2, at trace levels 1 and 0: each
  // closed at once with one line, no descriptor or busy thread left (they spun for good).
  const auto bigKeys = [&](const IiopAddress& unit, int sockets) {
    const rlimit small{600000000, 600000000};
    ASSERT_EQ(::prlimit(service().pid(), RLIMIT_AS, &small, nullptr), 0);
    for (int i = 0; i < 6; ++i) {
      const int fd = connectTo(unit.host, unit.port);
      sendThrottled(fd, giopRequestDeclaringKey(static_cast<uint8_t>(i / 2), i % 2 == 1, 1U << 30), 0);
      EXPECT_TRUE(closedWithin(fd, 2000)) << "GIOP 1." << i / 2 << (i % 2 == 1 ? " oneway" : "");
      ::close(fd);
    }
    EXPECT_TRUE(waitUntil([&] { return socketsOf(service().pid()) == sockets; }, seconds(5)));
    const double cpu = cpuSecondsOf(service().pid());
    std::this_thread::sleep_for(seconds(1));
    EXPECT_LT(cpuSecondsOf(service().pid()) - cpu, 0.3);
    EXPECT_TRUE(service().waitForStderr("Connection closed: a request declares an object key of 1073741824 "
                                        "bytes, more than memory holds\n"));
    EXPECT_EQ(service().stderrText().find("bad_alloc"), std::string::npos);
  };
  if (solvarium::platform::kSanitizedBuild) return;
  bigKeys(unit, base);
  ::kill(pid, SIGTERM);
  service().waitForExit(seconds(60));
  EXPECT_NE(service().stderrText().find("(1 more lines like \"" + line + "6 refused\" in 10 s)\n"),
            std::string::npos);
  restart({{"ORBtraceLevel", "0"}});
  bigKeys(this->unit, socketsOf(service().pid()));
}

// A key holder's closed connection does not count at a cap of one, even when a newcomer takes its
// descriptor's number (on one CPU: its thread is slow to close it); a cgroup v1 pids limit, a
// descriptor limit lowered at run time, a failed allocation in accept() and GLIBC_TUNABLES'
// arenas shut no key holder out.
TEST_F(NetworkHardeningTest, TheCapFollowsTheLimitsAndKeepsRoomForKeyHolders) {
  restart({{"AAS_MAX_CONNECTIONS", "1"}}, {"/usr/bin/taskset", "-c", std::to_string(::sched_getcpu())});
  EXPECT_EQ(answered(200), 200);
  held.push_back(connectTo(unit.host, unit.port));
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(answered(20), 20);
  // ThreadSanitizer's symbolizer needs a task of the group for its reports.
  const std::string group = "/sys/fs/cgroup/pids/solvarium-test-" + std::to_string(::getpid());
  if (!kThreadSanitizer && ::mkdir(group.c_str(), 0755) == 0) {
    restart({});
    writeFile(group + "/cgroup.procs", std::to_string(service().pid()));
    for (int i = 0; i < 300; ++i) held.push_back(connectTo(unit.host, unit.port));
    std::this_thread::sleep_for(seconds(1));
    writeFile(group + "/pids.max", "200");
    EXPECT_EQ(answered(5), 5);
    service().kill();
    EXPECT_EQ(::rmdir(group.c_str()), 0);
  }
  restart({});
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(call());
  for (int i = 0; i < 200; ++i) held.push_back(connectTo(unit.host, unit.port));
  std::this_thread::sleep_for(milliseconds(500));
  // ThreadSanitizer would report the register's race on sockets by design
  // with no descriptor left to name the functions its suppressions name.
  if (kThreadSanitizer) return;
  const rlimit fewer{200, 200};
  ASSERT_EQ(::prlimit(service().pid(), RLIMIT_NOFILE, &fewer, nullptr), 0);
  EXPECT_EQ(answered(5), 5);
  if (solvarium::platform::kSanitizedBuild) return;  // neither preloads nor limits fit
  restart({{"LD_PRELOAD", FAIL_AFTER_ACCEPT_LIBRARY}});
  EXPECT_EQ(answered(1), 1);
  // 64 arenas reserve more than the limit, whatever is in use: a cap of 1.
  restart({{"GLIBC_TUNABLES", "glibc.malloc.arena_max=64"}}, {"/usr/bin/prlimit", "--as=1073741824", "--"});
  for (int i = 0; i < 2; ++i) held.push_back(connectTo(unit.host, unit.port));
  EXPECT_TRUE(service().waitForStderr("Connection displaced: 1 connections are open"));
}

// A target that is no key is refused before the ORB reads it, whatever its flags and fragments, at
// every trace level: no reply, no descriptor, thread or CPU held once the clients have closed, a
// storm at cap 40 after; key holders are answered, an operation named like an ORB line gets
// BAD_OPERATION, and a stop ends at once with its save.
TEST_F(NetworkHardeningTest, ATargetThatIsNoKeyIsRefusedBeforeTheOrbReadsIt) {
  constexpr uint8_t kLocate = 0x5A;  // no flags: a LocateRequest
  for (const char* level : {"0", "1", "25"}) {
    restart({{"ORBtraceLevel", level}, {"ORBtraceInvocations", "1"}, {"AAS_MAX_CONNECTIONS", "40"}});
    const std::string proc = "/proc/" + std::to_string(service().pid());
    const std::size_t descriptors = listDirectory(proc + "/fd").size();
    const std::size_t threads = listDirectory(proc + "/task").size();
    for (const bool readEnd : {true, false, false}) {
      for (const uint16_t disposition : {1, 2, 9})
        for (const uint8_t flags : {0x00, 0x01, 0x02, 0x03, 0x80, 0xFE, 0xFF, int{kLocate}})
          for (const std::size_t first : {0, 8, 100000}) {
            std::string message = giopRequestByProfile(1, disposition, unit.host, unit.port, unit.objectKey,
                                                       flags == kLocate ? "" : "getSolverId", flags);
            if (first > 0) message = giopFragmented(message, first);
            const int fd = connectTo(unit.host, unit.port);
            sendThrottled(fd, message, 0);
            EXPECT_TRUE(!readEnd || (readReplyStatus(fd, 5000) == -1 && closedWithin(fd, 5000)))
                << "level " << level << ", disposition " << disposition << ", flags " << int{flags};
            ::close(fd);
          }
      EXPECT_TRUE(waitUntil([&] { return listDirectory(proc + "/fd").size() == descriptors; }, seconds(5)));
    }
    // Those that the ORB keeps idle, at most one for each connection of a round.
    EXPECT_LE(listDirectory(proc + "/task").size(), threads + 72);
    connectionStorm(unit.host, unit.port, 1, [] {});
    const double cpu = cpuSecondsOf(service().pid());
    std::this_thread::sleep_for(seconds(1));
    EXPECT_LT(cpuSecondsOf(service().pid()) - cpu, 0.5) << "level " << level;  // no spinning thread
    EXPECT_EQ(answered(2), 2);
    for (const char* name : {"Assertion failed.", "Error: upcall raised std::bad_alloc."}) {
      held.push_back(connectTo(unit.host, unit.port));
      sendThrottled(held.back(), giopRequest(1, unit.objectKey, name, "", false), 0);
      EXPECT_EQ(readReplyStatus(held.back(), 5000), 2) << name;  // BAD_OPERATION
    }
  }
  ::unlink(workFile("monitor.json").c_str());
  const auto stop = std::chrono::steady_clock::now();
  ::kill(service().pid(), SIGTERM);
  EXPECT_EQ(service().waitForExit(seconds(20)), std::optional<int>(0));
  EXPECT_LT(std::chrono::steady_clock::now() - stop, seconds(3));  // 5 s with a spinning thread
  EXPECT_TRUE(isValidJson(readFile(workFile("monitor.json"))));
}

// Under a 300 MB address-space limit a 300 MB upload cannot be read: it is
// answered NO_MEMORY once it has arrived, with one stderr line and a count.
TEST_F(NetworkHardeningTest, AllocationThatFailsIsAnsweredAtOnce) {
  if (solvarium::platform::kSanitizedBuild) GTEST_SKIP();
  startService();
  const rlimit small{300000000, 300000000};
  ASSERT_EQ(::prlimit(service().pid(), RLIMIT_AS, &small, nullptr), 0);
  KORLEN_AAS_v1_0_0::Solvers::ICoFileSystem_var fs = client().fileSystem();
  omniORB::setClientCallTimeout(fs.in(), 30000);
  KORLEN_AAS_v1_0_0::Types::CoOctetBuffer content;
  content.length(300000000);
  for (int i = 0; i < 2; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    const Outcome upload = capture([&] {
      fs->uploadFile("big.bin", content);
      return std::string();
    });
    EXPECT_EQ(upload.exception, "CORBA::NO_MEMORY") << upload;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, seconds(20));  // measured 3 s
  }
  EXPECT_EQ(client().execute("aaS.implements.suggest"), "True");
  const std::string line = "Out of memory: 1 request(s) answered with NO_MEMORY\n";
  EXPECT_TRUE(service().waitForStderr(line));
  EXPECT_EQ(service().stderrText().find("Out of memory"), service().stderrText().rfind(line));
}

class GrendKeyFileTest : public GrendE2eTest {};

TEST_F(GrendKeyFileTest, KeyFilesAreTheOwnersAloneUnderAnyUmask) {
  writeFile(dashFile("aaS_GrendSolvarium.txt"), "old", 0644);
  {
    ScopedUmask open(0);
    startGrend();
  }
  for (const std::string& path : {workFile("aaS_GrendSolvarium.txt"),
                                  dashFile("aaS_GrendSolvarium.txt"),
                                  workFile("instant_aaS_GrendId.txt")}) {
    EXPECT_EQ(permissionsOf(path), 0600u) << path;
  }
  EXPECT_EQ(readFile(dashFile("aaS_GrendSolvarium.txt")),
            readFile(workFile("aaS_GrendSolvarium.txt")));
}

}  // namespace
}  // namespace solvarium_test
