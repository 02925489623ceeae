// Benchmark rows of the service's end (part of solvarium_bench): one stop
// while the final save's program hangs, while a macro's forked child lives
// on, with a full stdout pipe (the service's own, or another user's), and a
// second stop signal while the final save's fsync is slow.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/bench/bench_report.h"
#include "tests/support/brox_e2e_fixture.h"
#include "tests/support/fake_programs.h"
#include "tests/support/harness.h"
#include "tests/support/udf_e2e_fixture.h"

namespace solvarium_test {
namespace {

class EndBench : public ServiceTest {
 public:
  using ServiceTest::broxOptions;
  using ServiceTest::client;
  using ServiceTest::start;
  using ServiceTest::workFile;
  using ServiceTest::writeProgram;

 protected:
  void startService() {
    startBrox();
    ASSERT_FALSE(::testing::Test::HasFailure()) << "service did not start";
  }
};

// One stop signal while the final save's monitor-data program hangs: the
// try that the program's time limit ends is the last.
TEST_F(EndBench, StopWithAHangingProgram) {
  writeProgram("broxmondata", "exec sleep 600\n");
  ASSERT_EQ(::mkdir(workFile("bench.dir").c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(startService());
  const Clock::time_point stop = Clock::now();
  ASSERT_EQ(::kill(service().pid(), SIGTERM), 0);
  const std::optional<int> code = service().waitForExit(std::chrono::minutes(15));
  const double took = secondsSince(stop);
  const double limit = std::chrono::duration<double>(solvarium::platform::kProgramTimeLimit).count();
  printLine("stop with a hanging program  %.1f s, exit code %d  (program time limit %.0f s)", took,
            code.value_or(-1), limit);
  addRow("one stop signal, monitor-data program hangs", format("%.1f s", took),
         format("program time limit %.0f s", limit), format("%.2fx", took / limit), "<= 120 s",
         took <= 120.0);
}

// Seconds from one stop (a SIGTERM, or `stop`) until the process has ended,
// and its exit code.
std::pair<double, int> timedStop(ServiceProcess& svc, const std::function<void()>& stop = {}) {
  const Clock::time_point begin = Clock::now();
  if (stop) {
    stop();
  } else {
    ::kill(svc.pid(), SIGTERM);
  }
  const int code = svc.waitForExit(std::chrono::seconds(60)).value_or(-1);
  return {secondsSince(begin), code};
}

// Medians of three rounds, [0] the floor's; the worst exit code of each.
void stopRow(const char* path, std::vector<double> (&took)[2], const int (&codes)[2]) {
  const double stop = median(took[1]);
  const double floor = median(took[0]);
  printLine("%s  %.3f s, exit code %d  (floor %.3f s, exit code %d)", path, stop, codes[1], floor,
            codes[0]);
  addRow(path, format("%.3f s", stop) + ", exit code " + std::to_string(codes[1]),
         format("%.3f s", floor), format("%.2fx", stop / floor), "<= 1 s, exit code 0",
         stop <= 1.0 && codes[1] == 0);
}

class UdfStop : public UdfE2eTest {};

// One stop signal after a macro forked a child that lives on, against the
// same stop after the macro ran without forking.
TEST_F(UdfStop, AForkedChildLivesOn) {
  std::vector<double> took[2];
  int codes[2] = {0, 0};
  for (int round = 0; round < 3; ++round) {
    for (const int fork : {0, 1}) {
      writeForkingMacro(fork);
      ::unlink(workFile("aaSUdf_Id.txt").c_str());
      ServiceProcess& svc = startUdf(udfOptions());
      udf().execute("aaS.fork");
      const std::pair<double, int> stop = timedStop(svc);
      if (fork) ::kill(std::stoi(readFile(workFile("child.pid"))), SIGKILL);
      took[fork].push_back(stop.first);
      codes[fork] = std::max(codes[fork], stop.second);
    }
  }
  stopRow("one stop signal, a macro's forked child lives on", took, codes);
}

// One stop (a signal, or a shutdown call when `call`) after a program filled
// the stdout pipe that nobody reads, against the same stop with a stdout that
// is read; the service runs as `user` when given.
void fullStdoutRow(EndBench& bench, const char* path, const std::string& user, bool call) {
  bench.writeProgram("broxmondata", kQuickMonitorProgram);
  bench.writeProgram("broxstop", kStdoutFillingProgram);
  ::mkdir(bench.workFile("bench.dir").c_str(), 0755);
  const std::vector<std::string> keys = {"aaS_BROXSolvarium.txt", "instant_aaS_BROXSolvarium.txt"};
  std::vector<double> took[2];
  int codes[2] = {0, 0};
  for (int round = 0; round < 3; ++round) {
    for (const int unread : {0, 1}) {
      ServiceProcess::Options o = bench.broxOptions();
      o.env["KORLEN_SESSION_MANAGER_SOCKET"] = "";
      o.program = "/usr/bin/python3";
      o.argv = stdoutPipeLauncher(!unread, {SOLVARIUM_BINARY, "-solver", "brox"}, user);
      for (const std::string& key : keys) ::unlink(bench.workFile(key).c_str());
      ServiceProcess& svc = bench.start(o);
      ASSERT_TRUE(svc.waitForKeyFiles(keys)) << svc.stderrText();
      bench.client().tryExecute("aaS.terminate_solver bench.dir");
      const std::pair<double, int> stop =
          call ? timedStop(svc, [&bench] { bench.client().broxUnit()->shutdown(); }) : timedStop(svc);
      took[unread].push_back(stop.first);
      codes[unread] = std::max(codes[unread], stop.second);
    }
  }
  stopRow(path, took, codes);
}

TEST_F(EndBench, StopWithAFullStdout) {
  fullStdoutRow(*this, "one stop signal, a program filled the unread stdout", "", false);
}

// As another user ("nobody", as under a root launcher that drops to the
// job's user), on a pipe that root made.
TEST_F(EndBench, StopWithAFullPipeOfAnotherUser) {
  if (!openToUser("65534", {logDir()})) {
    printLine("another user's pipe: not measured (needs root, and a checkout that user can run)");
    return;
  }
  fullStdoutRow(*this, "one stop signal, another user's stdout pipe is full", "65534", false);
  fullStdoutRow(*this, "a shutdown call, another user's stdout pipe is full", "65534", true);
}

// The service's working directory on a file system of its own (a loop
// device), whose writes from the processes added are throttled by the blkio
// controller (cgroup v1): a slow disk for the service alone. Root only.
class SlowDisk {
 public:
  SlowDisk(const std::string& dir, long bytesPerSecond)
      : dir_(dir), image_(dir + ".img"), cgroup_("/sys/fs/cgroup/blkio/solvarium-bench-" +
                                                 std::to_string(::getpid())) {
    if (::geteuid() != 0 || !run({"/usr/bin/truncate", "-s", "64M", image_})) return;
    const ProcessResult loop = runProgram({"/usr/sbin/losetup", "--find", "--show", image_}, environment(), "");
    device_ = loop.out.substr(0, loop.out.find('\n'));
    struct stat st;
    if (loop.exitCode != 0 || !run({"/usr/sbin/mkfs.ext4", "-q", device_}) || !run({"/usr/bin/mount", device_, dir_}) ||
        ::stat(device_.c_str(), &st) != 0 || ::mkdir(cgroup_.c_str(), 0755) != 0) {
      return;
    }
    std::ofstream(cgroup_ + "/blkio.throttle.write_bps_device")
        << ::gnu_dev_major(st.st_rdev) << ":" << ::gnu_dev_minor(st.st_rdev) << " " << bytesPerSecond << "\n";
    ok_ = true;
  }
  ~SlowDisk() {
    ::rmdir(cgroup_.c_str());
    run({"/usr/bin/umount", "-l", dir_});
    if (!device_.empty()) run({"/usr/sbin/losetup", "-d", device_});
    ::unlink(image_.c_str());
  }
  bool ok() const { return ok_; }
  void add(pid_t pid) { std::ofstream(cgroup_ + "/cgroup.procs") << pid << "\n"; }

 private:
  static Environment environment() { return {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}}; }
  static bool run(const std::vector<std::string>& argv) {
    return runProgram(argv, environment(), "", seconds(60)).exitCode == 0;
  }
  std::string dir_, image_, cgroup_, device_;
  bool ok_ = false;
};

// The state letter of thread `tid` of process `pid` ('D': uninterruptible).
char threadState(pid_t pid, pid_t tid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/task/" +
                                    std::to_string(tid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

class SlowSave : public BroxE2eTest {};

// A second stop signal while the final save's fsync of a monitor.json of MBs
// waits for a disk that takes 256 KB/s: seconds until the end has acted (its
// stderr line) and until the process has ended (the kernel holds the exit of
// a thread inside fsync until the call returns), against the save's fsync
// alone (one signal).
TEST_F(SlowSave, ASecondStopSignalDuringASlowFsync) {
  SlowDisk disk(workDir(), 256 * 1024);
  if (!disk.ok()) {
    printLine("slow save: not measured (needs root, a loop device and the blkio controller)");
    return;
  }
  std::string csv = "\"Iteration\",\"Mass\"\n";
  while (csv.size() < (1u << 20)) csv += std::to_string(csv.size()) + ",0.5\n";
  fakes().setDefaultOutput("plotinfo",
                           "<Plots><Plot Name=\"R\" DisplayName=\"R\" Visibility=\"true\">"
                           "<XAxis DisplayName=\"I\" LogarithmicScale=\"false\"/>"
                           "<YAxis DisplayName=\"V\" LogarithmicScale=\"false\"/><PlotLine>"
                           "<XVar Name=\"Iteration\" DisplayName=\"I\"/><YVar Name=\"Mass\" "
                           "DisplayName=\"m\"/></PlotLine></Plot></Plots>");
  fakes().setDefaultOutput("data", csv);
  writeFile(workFile("s1.res"), "saved");
  std::vector<double> line, exit, alone;
  int code = 0;
  for (int round = 0; round < 3; ++round) {
    for (const bool second : {false, true}) {
      ::unlink(workFile("monitor.json").c_str());
      ::sync();
      startService();
      ServiceProcess& svc = service();
      disk.add(svc.pid());
      ::kill(svc.pid(), SIGTERM);
      // In the fsync: the save's thread has been uninterruptible for 50 ms.
      int inside = 0;
      const Clock::time_point begin = Clock::now();
      while (inside < 10 && secondsSince(begin) < 30) {
        inside = threadState(svc.pid(), svc.pid()) == 'D' ? inside + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const Clock::time_point signalled = Clock::now();
      if (second) {
        ::kill(svc.pid(), SIGTERM);
        svc.waitForStderr("second stop signal", std::chrono::seconds(60));
        line.push_back(secondsSince(signalled));
      }
      const std::optional<int> ended = svc.waitForExit(std::chrono::seconds(120));
      (second ? exit : alone).push_back(secondsSince(signalled));
      if (second) code = std::max(code, ended.value_or(-1));
    }
  }
  printLine("second stop signal during a slow fsync  line after %.3f s, exit after %.2f s, exit "
            "code %d  (one signal: the save ends after %.2f s)", median(line), median(exit), code,
            median(alone));
  addRow("a second stop signal, the final save's fsync at 256 KB/s",
         format("acted after %.3f s", median(line)) + format(", ended after %.2f s", median(exit)),
         format("one signal: saved after %.2f s", median(alone)), format("%.3fx", median(line) / median(alone)),
         "acts <= 0.1 s", median(line) <= 0.1);
}

}  // namespace
}  // namespace solvarium_test
