/*
 * Starts the service as a child process with stdout and stderr sent to files in the log directory,
 * and tracks its end through reap(), the only caller of waitpid here. running(), waitForExit() and
 * kill() all go through reap(), and once exitCode_ is set every later reap returns at once, so the
 * child is never waited on twice. waitForKeyFiles polls the working directory for complete IORs
 * and stops early when the process has exited. cpuSecondsOf reads a process's CPU ticks from
 * /proc.
 */
#include "tests/support/service_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <utility>

#include "tests/support/files.h"
#include "tests/support/ior.h"

namespace solvarium_test {

ServiceProcess::ServiceProcess(Options options) : options_(std::move(options)) {
  // A caller that leaves argv empty gets a one-element vector with the program as argv[0].
  if (options_.argv.empty()) options_.argv.push_back(options_.program);
  pid_ = spawnProcess(options_.program, options_.argv, options_.env, options_.workDir,
                      options_.logDir + "/stdout.txt", options_.logDir + "/stderr.txt");
}

ServiceProcess::~ServiceProcess() { kill(); }

std::string ServiceProcess::stdoutText() const { return readFile(options_.logDir + "/stdout.txt"); }
std::string ServiceProcess::stderrText() const { return readFile(options_.logDir + "/stderr.txt"); }

bool ServiceProcess::reap(bool block) {
  // Once an exit code is stored the child has been reaped, and calling waitpid on it again would
  // fail.
  if (exitCode_) return true;
  // A pid of zero or less means there is no child to wait for, which is reported as ended.
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t r;
  do {
    // EINTR from a signal retries the wait; with block false, WNOHANG makes waitpid return 0 while
    // the child still runs, so reap answers false.
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exitCode_ = exitCodeOf(status);
    return true;
  }
  return false;
}

bool ServiceProcess::running() { return !reap(false); }

std::optional<int> ServiceProcess::waitForExit(milliseconds timeout) {
  // Polls every 10 ms with a non-blocking reap; if the timeout passes first, exitCode_ is still
  // empty and nullopt comes back.
  waitUntil([&] { return reap(false); }, timeout, milliseconds(10));
  return exitCode_;
}

void ServiceProcess::kill() {
  // Only a child not yet reaped is signalled; the blocking reap then collects it so no zombie is
  // left.
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
}

bool ServiceProcess::waitForKeyFiles(const std::vector<std::string>& names, milliseconds timeout) {
  auto complete = [&] {
    for (const std::string& n : names)
      if (!isCompleteIor(readFile(options_.workDir + "/" + n))) return false;
    return true;
  };
  bool exited = false;
  bool ok = waitUntil(
      [&] {
        if (complete()) return true;
        exited = !running();
        return exited;
      },
      timeout);
  // complete() is checked again because the wait may have ended on exit rather than on the files;
  // a process that wrote both files and then exited still counts.
  return ok && complete();
}

bool ServiceProcess::waitForStdout(const std::string& text, milliseconds timeout) {
  return waitUntil([&] { return stdoutText().find(text) != std::string::npos; }, timeout);
}

bool ServiceProcess::waitForStderr(const std::string& text, milliseconds timeout) {
  return waitUntil([&] { return stderrText().find(text) != std::string::npos; }, timeout);
}

double cpuSecondsOf(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The name field in parentheses may itself hold spaces or ')', so parsing starts after the last
  // ')'; +2 skips it and the following space, leaving field 3, the state, first.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // after the name, state first
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 are utime and stime in clock ticks; for example 250 and 50 at 100 ticks per
  // second give 3.0 seconds.
  for (int i = 3; i <= 15 && fields >> field; ++i) ticks += i >= 14 ? std::stod(field) : 0;
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace solvarium_test
