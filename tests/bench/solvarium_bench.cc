// Benchmark of a running Solvarium over IIOP on 127.0.0.1. Every figure is
// measured against a floor taken in the same run (the same work done without
// the service), in interleaved rounds whose median is reported, so that load
// from other processes moves both alike:
//   - "aaS.get_status" round trip against a bare omniORB string echo server
//     (a child process of this program) and against getSolverId;
//   - "aaS.get_status" throughput of 8 client threads against getSolverId;
//   - monitor CSV -> JSON through the service against a plain converter of
//     the same CSV in this process, with the service's peak memory (VmHWM);
//   - "aaS.get_storage_status" at 1k, 10k and 40k entries against the same
//     file work done directly;
//   - start-up time to the key files, and file uploads and downloads;
//   - an 8 MB command of 4 M one-letter arguments sent to each kind: its
//     time and the service's peak memory above idle.
// Each case starts its own service in a sandbox (tests/support/harness.h;
// under /dev/shm when it exists) and prints its lines; a table of all rows
// with their goals follows at the end. Not registered with ctest.
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/bench/bench_floors.h"
#include "tests/bench/bench_report.h"
#include "tests/support/fake_programs.h"
#include "tests/support/grend_e2e_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/talvo_e2e_fixture.h"
#include "tests/support/udf_e2e_fixture.h"

namespace solvarium_test {
namespace {

using KORLEN_AAS_v1_0_0::Types::CoOctetBuffer;
using KORLEN_AAS_v1_0_0::Types::CoOctetBuffer_var;

// ---- measuring ----------------------------------------------------------

// Request count of one round of the round-trip case; SOLVARIUM_BENCH_CALLS
// overrides it (bounded to keep the run short).
int callCount() {
  const char* text = std::getenv("SOLVARIUM_BENCH_CALLS");
  long n = text ? std::strtol(text, nullptr, 10) : 2000;
  return static_cast<int>(std::clamp(n, 10L, 200000L));
}

// Deterministic, non-repeating content (xorshift64).
std::string patternBytes(size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  uint64_t x = seed | 1;
  for (size_t i = 0; i < size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&bytes[i], &x, std::min<size_t>(8, size - i));
  }
  return bytes;
}

// ---- the cases ------------------------------------------------------------

std::string selfExecutable() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  return path;
}

class SolvariumBench : public ServiceTest {
 protected:
  void startService() {
    startBrox();
    ASSERT_FALSE(::testing::Test::HasFailure()) << "service did not start";
  }
};

// One start of the service in a fresh sandbox (its session manager takes one
// connection only): milliseconds until both key files exist.
class OneStart : public ServiceTest {
 public:
  double millisecondsToKeyFiles() {
    const std::vector<std::string> keys = {"aaS_BROXSolvarium.txt",
                                           "instant_aaS_BROXSolvarium.txt"};
    const Clock::time_point begin = Clock::now();
    ServiceProcess& svc = start(broxOptions());
    bool ready = false;
    while (!ready && secondsSince(begin) < 20) {
      ready = true;
      for (const std::string& key : keys) ready = ready && ::access(workFile(key).c_str(), F_OK) == 0;
      if (!ready) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const double ms = secondsSince(begin) * 1e3;
    EXPECT_TRUE(ready) << svc.stdoutText();
    return ms;
  }

 private:
  void TestBody() override {}
};

TEST(SolvariumStartUp, ToKeyFiles) {
  std::vector<double> ms;
  for (int run = 0; run < 7; ++run) ms.push_back(OneStart().millisecondsToKeyFiles());
  const double startUp = median(ms);
  printLine("start-up to both key files  median %.2f ms  (best %.2f ms, %zu runs)", startUp,
            *std::min_element(ms.begin(), ms.end()), ms.size());
  addRow("start-up to the key files", format("%.2f ms", startUp), "", "", "< 10 ms",
         startUp < 10.0);
}

TEST_F(SolvariumBench, StatusRoundTripAndThroughput) {
  // The floor: a bare omniORB echo server in a child process.
  ServiceProcess::Options echoOptions;
  echoOptions.program = selfExecutable();
  const std::string iorFile = logDir() + "/echo.ior";
  echoOptions.argv = {echoOptions.program, "--echo-server", iorFile};
  echoOptions.env = {{"PATH", "/usr/bin:/bin"}};
  echoOptions.workDir = logDir();
  echoOptions.logDir = logDir();
  ServiceProcess echoServer(echoOptions);
  ASSERT_TRUE(waitUntil([&] { return fileExists(iorFile); }, seconds(20))) << "no echo server";
  CORBA::Object_var echoObject = testOrb()->string_to_object(readFile(iorFile).c_str());
  KORLEN_AAS_v1_0_0::Solvers::ICoScripting_var echo =
      KORLEN_AAS_v1_0_0::Solvers::ICoScripting::_narrow(echoObject);

  ASSERT_NO_FATAL_FAILURE(startService());
  KORLEN_AAS_v1_0_0::Solvers::ICoSolverUnit_var unit = client().solverUnit();
  KORLEN_AAS_v1_0_0::Solvers::ICoScripting_var scripting = unit->getCommandScripting();
  CORBA::String_var first = scripting->executeToString("aaS.get_status");
  ASSERT_STREQ("solver-alive\n", first.in());
  CORBA::String_var echoed = echo->executeToString("aaS.get_status");
  ASSERT_STREQ("aaS.get_status", echoed.in());

  const auto status = [&] { CORBA::String_var a = scripting->executeToString("aaS.get_status"); };
  const auto solverId = [&] { CORBA::String_var a = unit->getSolverId(); };
  const auto echoCall = [&] { CORBA::String_var a = echo->executeToString("aaS.get_status"); };

  const int calls = callCount();
  std::vector<double> echoUs, statusUs, idUs, toEcho, toId;
  for (int round = 0; round < 5; ++round) {
    // Calls that alternate between two server processes slow one of them
    // down (its connection thread is no longer waiting for the next
    // request): the echo server gets its own block.
    echoUs.push_back(medianCallUs(calls, {echoCall})[0]);
    const std::vector<double> us = medianCallUs(calls, {status, solverId});
    statusUs.push_back(us[0]);
    idUs.push_back(us[1]);
    toEcho.push_back(statusUs.back() / echoUs.back());
    toId.push_back(statusUs.back() / idUs.back());
  }
  printLine("round trip  echo %.1f us  aaS.get_status %.1f us  getSolverId %.1f us  "
            "(median call, median of 5 rounds of %d calls)",
            median(echoUs), median(statusUs), median(idUs), calls);
  printLine("round trip  aaS.get_status / echo %.3f  aaS.get_status / getSolverId %.3f  "
            "getSolverId / echo %.3f",
            median(toEcho), median(toId), median(idUs) / median(echoUs));
  addRow("\"aaS.get_status\" round trip", format("%.1f us", median(statusUs)),
         format("echo %.1f us", median(echoUs)), format("%.2fx", median(toEcho)),
         "<= 1.15x echo", median(toEcho) <= 1.15);
  addRow("\"aaS.get_status\" round trip", format("%.1f us", median(statusUs)),
         format("getSolverId %.1f us", median(idUs)), format("%.2fx", median(toId)),
         "<= 1.10x getSolverId", median(toId) <= 1.10);

  std::vector<double> statusRate, idRate, rateRatio;
  for (int round = 0; round < 5; ++round) {
    idRate.push_back(callsPerSecond(8, 0.4, solverId));
    statusRate.push_back(callsPerSecond(8, 0.4, status));
    rateRatio.push_back(statusRate.back() / idRate.back());
  }
  printLine("throughput  8 clients  aaS.get_status %.0f/s  getSolverId %.0f/s  ratio %.3f  "
            "(medians of 5 rounds)",
            median(statusRate), median(idRate), median(rateRatio));
  addRow("\"aaS.get_status\", 8 clients", format("%.1fk/s", median(statusRate) / 1e3),
         format("getSolverId %.1fk/s", median(idRate) / 1e3),
         format("%.2fx", median(rateRatio)), ">= 0.90x getSolverId", median(rateRatio) >= 0.90);
}

TEST_F(SolvariumBench, MonitorCsvToJson) {
  const std::size_t kCsvBytes = 100 * 1000 * 1000;
  const std::string csvPath = logDir() + "/monitor.csv";
  writeFile(csvPath, solvarium_bench::monitorCsv(kCsvBytes, 11));
  // The program hands over the prepared output as its output file.
  writeProgram("broxmondata",
               "out=\nwhile [ $# -gt 0 ]; do\n"
               "  if [ \"$1\" = -out ]; then out=$2; shift; fi\n"
               "  shift\n"
               "done\n"
               "ln '" + csvPath + "' \"$out\" 2>/dev/null || cp '" + csvPath + "' \"$out\"\n");
  ASSERT_EQ(::mkdir(workFile("bench.dir").c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(startService());
  const std::size_t idleHwm = solvarium_bench::peakResidentBytes(service().pid());
  KORLEN_AAS_v1_0_0::Solvers::ICoScripting_var scripting = client().scripting();

  const double mb = static_cast<double>(kCsvBytes) / 1e6;
  std::vector<double> serviceRate, floorRate, readRate, ratio;
  const int rounds = 5;
  for (int round = 0; round < rounds; ++round) {
    std::string expected;
    const double floorSeconds = timed([&] {
      expected = solvarium_bench::referencePersistedDataAnswer(readFile(csvPath), "bench.dir");
    });
    std::size_t readBytes = 0;
    const double readSeconds = timed([&] { readBytes = readFile(csvPath).size(); });
    ASSERT_GE(readBytes, kCsvBytes);
    CORBA::String_var answer;
    const double serviceSeconds = timed([&] {
      answer = scripting->executeToString(
          "aaS.list_monitors_with_persisted_data session-name bench");
    });
    const std::size_t answerSize = std::strlen(answer.in());
    ASSERT_EQ(answerSize, expected.size());
    ASSERT_EQ(std::memcmp(answer.in(), expected.data(), answerSize), 0) << "answers differ";
    serviceRate.push_back(mb / serviceSeconds);
    floorRate.push_back(mb / floorSeconds);
    readRate.push_back(mb / readSeconds);
    ratio.push_back(serviceRate.back() / floorRate.back());
    if (round == 0) {
      printLine("monitor csv  %.0f MB of CSV -> %.0f MB of JSON", mb,
                static_cast<double>(answerSize) / 1e6);
    }
  }
  const std::size_t peak = solvarium_bench::peakResidentBytes(service().pid());
  const double peakRatio = static_cast<double>(peak) / static_cast<double>(kCsvBytes);
  printLine("monitor csv  service %.0f MB/s  plain converter %.0f MB/s  ratio %.3f  plain read "
            "%.0f MB/s  (medians of %d rounds)",
            median(serviceRate), median(floorRate), median(ratio), median(readRate), rounds);
  printLine("monitor csv  service peak memory (VmHWM) %.0f MB = %.2fx the CSV  (idle %.0f MB)",
            static_cast<double>(peak) / 1e6, peakRatio, static_cast<double>(idleHwm) / 1e6);
  addRow("monitor CSV -> JSON, 100 MB", format("%.0f MB/s", median(serviceRate)),
         format("plain converter %.0f MB/s", median(floorRate)),
         format("%.2fx", median(ratio)), ">= 1.00x plain converter", median(ratio) >= 1.0);
  addRow("peak memory, 100 MB CSV", format("%.0f MB", static_cast<double>(peak) / 1e6),
         format("CSV %.0f MB", mb), format("%.2fx", peakRatio), "<= 3x the CSV",
         peakRatio <= 3.0);
}

// Adds run directories and result files until there are `entries` entries
// (half of each); directories and results never share a base name.
void addRuns(const std::string& dir, int from, int entries) {
  char name[64];
  for (int i = from / 2; i < entries / 2; ++i) {
    std::snprintf(name, sizeof name, "/case-%05d.dir", i);
    ASSERT_EQ(::mkdir((dir + name).c_str(), 0755), 0) << name;
    std::string info = "run False Case " + std::to_string(i) + "\nprogress iteration " +
                       std::to_string(10 * i) + "\n";
    if (i % 2 == 0) info += "end Converged\n";  // half finished, half still running
    writeFile(dir + name + "/gui-err.txt", info);
    std::snprintf(name, sizeof name, "/saved-%05d.res", i);
    writeFile(dir + name, "run False Saved " + std::to_string(i) + "\nend Stopped by user\n");
  }
}

TEST_F(SolvariumBench, StorageStatus) {
  ASSERT_NO_FATAL_FAILURE(startService());
  KORLEN_AAS_v1_0_0::Solvers::ICoScripting_var scripting = client().scripting();
  int existing = 0;
  for (int entries : {1000, 10000, 40000}) {
    ASSERT_NO_FATAL_FAILURE(addRuns(workDir(), existing, entries));
    existing = entries;
    // Warm-up: directory caches of both, and the answer checked once.
    ASSERT_EQ(solvarium_bench::directStorageScan(workDir()), size_t(entries));
    CORBA::String_var first = scripting->executeToString("aaS.get_storage_status");
    const std::string answer = first.in();
    size_t runs = 0;
    for (size_t at = answer.find("\"Name\""); at != std::string::npos;
         at = answer.find("\"Name\"", at + 1))
      ++runs;
    ASSERT_EQ(runs, size_t(entries)) << answer.substr(0, 2000);

    // A 1k scan takes a few milliseconds, where one preempted round moves
    // the ratio by 10% or more: small sizes get more rounds, so that every
    // size is measured for about the same time.
    const int rounds = std::max(5, 25000 / entries);
    std::vector<double> serviceMs, directMs, ratio;
    for (int round = 0; round < rounds; ++round) {
      directMs.push_back(timed([&] { solvarium_bench::directStorageScan(workDir()); }) * 1e3);
      serviceMs.push_back(timed([&] {
                            CORBA::String_var again =
                                scripting->executeToString("aaS.get_storage_status");
                          }) * 1e3);
      ratio.push_back(serviceMs.back() / directMs.back());
    }
    printLine("storage status  %5d entries  service %.1f ms  direct %.1f ms  ratio %.3f  "
              "(answer %zu bytes, medians of %d rounds)",
              entries, median(serviceMs), median(directMs), median(ratio), answer.size(), rounds);
    addRow("\"aaS.get_storage_status\", " + std::to_string(entries / 1000) + "k entries",
           format("%.1f ms", median(serviceMs)), format("direct %.1f ms", median(directMs)),
           format("%.2fx", median(ratio)), "<= 1.2x direct", median(ratio) <= 1.2);
  }
}

TEST_F(SolvariumBench, FileTransfer) {
  ASSERT_NO_FATAL_FAILURE(startService());
  KORLEN_AAS_v1_0_0::Solvers::ICoFileSystem_var fs = client().fileSystem();
  const int repeats = 3;
  for (size_t mib : {size_t(8), size_t(64)}) {
    const size_t size = mib << 20;
    const std::string bytes = patternBytes(size, 0x9e3779b97f4a7c15ULL + mib);
    const std::string name = "bench-" + std::to_string(mib) + "MiB.bin";
    // Wraps the bytes without copying; the sequence does not own them.
    CoOctetBuffer buffer(static_cast<CORBA::ULong>(size), static_cast<CORBA::ULong>(size),
                         reinterpret_cast<CORBA::Octet*>(const_cast<char*>(bytes.data())), false);
    std::vector<double> up, down;
    for (int r = 0; r < repeats; ++r) {
      up.push_back(static_cast<double>(mib) / timed([&] { fs->uploadFile(name.c_str(), buffer); }));
      struct stat st;
      ASSERT_EQ(::stat(workFile(name).c_str(), &st), 0) << name;
      ASSERT_EQ(static_cast<size_t>(st.st_size), size) << name;

      CoOctetBuffer_var got;
      down.push_back(static_cast<double>(mib) /
                     timed([&] { got = fs->downloadFile(name.c_str()); }));
      ASSERT_EQ(got->length(), size) << name;
      ASSERT_EQ(std::memcmp(got->get_buffer(), bytes.data(), size), 0) << name << " differs";
    }
    ASSERT_EQ(readFile(workFile(name)), bytes) << name << " differs on disk";
    printLine("file transfer  %2zu MiB  upload median %.0f MiB/s  download median %.0f MiB/s  "
              "(%d runs)",
              mib, median(up), median(down), repeats);
    addRow("upload " + std::to_string(mib) + " MiB", format("%.0f MiB/s", median(up)), "", "",
           "", true);
    addRow("download " + std::to_string(mib) + " MiB", format("%.0f MiB/s", median(down)), "",
           "", "", true);
    ::unlink(workFile(name).c_str());
  }
}

// An 8 MB command of 4 M one-letter arguments behind `name`, sent three
// times through `execute` to the service `pid` after a small warm-up: the
// median time and the peak resident memory above idle, against 100 bytes per
// argument plus 4x the command. `answer` is the expected answer; "" expects
// an error.
void largeCommandRow(const std::string& kind, pid_t pid, const std::string& name,
                     const std::string& answer,
                     const std::function<Outcome(const std::string&)>& execute) {
  const std::size_t arguments = 4000000;
  std::string command = name;
  command.reserve(name.size() + 2 * arguments);
  for (std::size_t i = 0; i < arguments; ++i) command += " a";
  execute(name + " a");
  const std::size_t idle = solvarium_bench::peakResidentBytes(pid);
  std::vector<double> seconds;
  for (int round = 0; round < 3; ++round) {
    Outcome outcome;
    seconds.push_back(timed([&] { outcome = execute(command); }));
    if (answer.empty()) {
      ASSERT_FALSE(outcome.ok) << kind << " answered " << outcome.answer.substr(0, 200);
    } else {
      ASSERT_EQ(outcome.answer, answer) << kind << ": " << outcome;
    }
  }
  const double peak = static_cast<double>(solvarium_bench::peakResidentBytes(pid) - idle);
  const double bound = 100.0 * arguments + 4.0 * static_cast<double>(command.size());
  printLine("large command  %-5s %.1f MB, %zu arguments  %.2f s  peak +%.0f MB above idle "
            "(%.0f B/argument; bound %.0f MB)  (median of 3 rounds)",
            kind.c_str(), static_cast<double>(command.size()) / 1e6, arguments, median(seconds),
            peak / 1e6, peak / static_cast<double>(arguments), bound / 1e6);
  addRow(kind + ", 8 MB command of 4 M arguments",
         format("+%.0f MB, ", peak / 1e6) + format("%.2f s", median(seconds)),
         format("bound %.0f MB", bound / 1e6), format("%.2fx", peak / bound),
         "<= 100 B/argument + 4x command", peak <= bound);
}

TEST_F(SolvariumBench, LargeCommandBrox) {
  ASSERT_NO_FATAL_FAILURE(startService());
  largeCommandRow("Brox", service().pid(), "aaS.bench_unknown", "",
                  [&](const std::string& c) { return client().tryExecute(c); });
}

class TalvoLargeCommand : public TalvoE2eTest {};

TEST_F(TalvoLargeCommand, Memory) {
  ASSERT_NO_FATAL_FAILURE(startTalvo());
  largeCommandRow("Talvo", service().pid(), "aaS.bench_unknown", "",
                  [&](const std::string& c) { return talvo().tryExecute(c); });
}

class GrendLargeCommand : public GrendE2eTest {};

TEST_F(GrendLargeCommand, Memory) {
  ASSERT_NO_FATAL_FAILURE(startGrend());
  largeCommandRow("Grend", service().pid(), "aaS.bench_unknown", "",
                  [&](const std::string& c) { return grendClient().tryExecute(c); });
}

class UdfLargeCommand : public UdfE2eTest {};

TEST_F(UdfLargeCommand, Memory) {
  writeDescription(solverInfo(), " <aasCommand command=\"aaS.count\">count</aasCommand>\n");
  writeMain("def count(args):\n    return str(len(args))\n");
  ServiceProcess& svc = startUdf(udfOptions());
  largeCommandRow("UDF", svc.pid(), "aaS.count", "4000000",
                  [&](const std::string& c) { return udf().tryExecute(c); });
}

}  // namespace
}  // namespace solvarium_test

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--echo-server") == 0) {
    return solvarium_bench::runEchoServer(argv[2]);
  }
  // Sandboxes on tmpfs when there is one, so that the scans measure file
  // work in memory; up to one connection per client thread.
  struct stat shm;
  if (std::getenv("TMPDIR") == nullptr && ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
      ::access("/dev/shm", W_OK) == 0) {
    ::setenv("TMPDIR", "/dev/shm", 1);
  }
  ::setenv("ORBmaxGIOPConnectionPerServer", "8", 0);
  // One CPU for the benchmark and every process it starts: on a virtual
  // machine a wake-up sent to another, idle CPU adds tens of microseconds to
  // a random connection for a whole run, which would hide the ORB path being
  // measured. SOLVARIUM_BENCH_ALL_CPUS=1 keeps the inherited CPU set.
  if (std::getenv("SOLVARIUM_BENCH_ALL_CPUS") == nullptr) {
    const int cpu = ::sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu < 0 ? 0 : cpu, &one);
    if (::sched_setaffinity(0, sizeof(one), &one) != 0) std::perror("sched_setaffinity");
  }
  // Only the measurements and failures are printed; --gtest_brief=0 restores
  // the full progress output.
  GTEST_FLAG_SET(brief, true);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  solvarium_test::printSummary();
  return result;
}
