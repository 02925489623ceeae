/*
 * Writes fake programs as shell scripts into a bin directory and steers them through files beside
 * them. install() writes the script; setOutput(), setDefaultOutput() and setExitCode() write the
 * files each run reads under <binDir>/.fake; calls() parses the log every run appends to. key()
 * and the script's tr both turn '/' into '%', so both sides name the same file for a run path. The
 * file also holds Python-based test programs, and two guards that change the test process's
 * environment until destroyed.
 */
#include "tests/support/fake_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "tests/support/files.h"

namespace solvarium_test {
namespace {

// The script appends this line after each run's arguments, and calls() closes a run at any logged
// line equal to it.
const char kRunEnd[] = "----";

// Creates one level only, so the parent must already exist. An existing directory counts as
// success, so two FakePrograms on one directory both construct.
void makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + path);
  }
}

// The script of one fake; `state` is the directory of its outputs and codes.
std::string script(const std::string& name, const std::string& binDir) {
  // Arguments "-plotinfo -out f -dir ./run_001.dir" give mode plotinfo and key .%run_001.dir. The
  // script copies responses/plotinfo@.%run_001.dir to f, or else responses/plotinfo@@default. It
  // exits with the code in <name>.exit@.%run_001.dir, else <name>.exit, else 0.
  const std::string state = binDir + "/.fake";
  return "#!/bin/sh\n"
         "state='" +
         state +
         "'\n"
         "name='" +
         name +
         "'\n"
         "log='" +
         binDir + "/" + name +
         ".log'\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
         "printf '%s\\n' '" +
         kRunEnd +
         "' >> \"$log\"\n"
         "mode=data\n"
         "if [ $# -gt 0 ] && [ \"$1\" != \"-out\" ]; then mode=\"${1#-}\"; fi\n"
         "out=''\n"
         "path=''\n"
         "while [ $# -gt 0 ]; do\n"
         "  case \"$1\" in\n"
         "    -out) if [ $# -ge 2 ]; then out=\"$2\"; shift; fi ;;\n"
         "    -dir|-res|-directory) if [ $# -ge 2 ]; then path=\"$2\"; shift; fi ;;\n"
         "  esac\n"
         "  shift\n"
         "done\n"
         "key=$(printf '%s' \"$path\" | tr '/' '%')\n"
         "if [ -n \"$out\" ]; then\n"
         "  response=\"$state/responses/$mode@$key\"\n"
         "  [ -f \"$response\" ] || response=\"$state/responses/$mode@@default\"\n"
         "  if [ -f \"$response\" ]; then cat \"$response\" > \"$out\"; fi\n"
         "fi\n"
         "code=0\n"
         "if [ -f \"$state/$name.exit@$key\" ]; then code=$(cat \"$state/$name.exit@$key\");\n"
         "elif [ -f \"$state/$name.exit\" ]; then code=$(cat \"$state/$name.exit\"); fi\n"
         "exit \"$code\"\n";
}

}  // namespace

const char kQuickMonitorProgram[] =
    "while [ \"$1\" != -out ]; do shift; done\necho '<Plots/>' > \"$2\"\n";

const char kFolderFillingProgram[] =
    "while [ \"$1\" != -out ]; do shift; done\n"
    "exec python3 -c \"import os, sys\n"
    "d = os.path.dirname(sys.argv[1])\n"
    "os.makedirs(os.path.join(d, *['deep'] * 64))\n"
    "for i in range(150000): os.close(os.open(os.path.join(d, str(i)), os.O_CREAT | os.O_WRONLY))\n"
    "open('filled', 'w').close()\n"
    "os.execvp('sleep', ['sleep', '60'])\" \"$2\"\n";

// The forked child writes 4096-byte blocks until a full pipe blocks it; the parent sleeps 0.3 s,
// then sends signal 9 to the child and ends.
const char kStdoutFillingProgram[] =
    "exec python3 -c \"import os, time\n"
    "child = os.fork()\n"
    "while child == 0: os.write(1, b'x' * 4096)\n"
    "time.sleep(0.3)\nos.kill(child, 9)\"\n";

std::vector<std::string> stdoutPipeLauncher(bool read, const std::vector<std::string>& command,
                                            const std::string& user) {
  const std::string ids = "(" + user + ", " + user + ", " + user + ")\n";
  // With user "1000", ids is "(1000, 1000, 1000)". Groups are set before the user id, since once
  // the user id changes the process may lack the right to change them.
  const std::string asUser = user.empty() ? "" : "os.setgroups([])\nos.setresgid" + ids + "os.setresuid" + ids;
  // The forked child closes its copy of the write end, so its reads end (or its poll sees POLLHUP)
  // only when every holder of the write end has closed it. The parent moves the write end onto
  // stdout and execs.
  std::vector<std::string> argv = {
      "python3", "-c",
      std::string("import os, select, sys\nr, w = os.pipe()\nif os.fork() == 0:\n    os.close(w)\n") +
          (read ? "    while os.read(r, 65536): pass\n"
                : "    hup = select.poll(); hup.register(r, select.POLLHUP); hup.poll()\n") +
          "    os._exit(0)\nos.dup2(w, 1)\n" + asUser + "os.execv(sys.argv[1], sys.argv[1:])"};
  // The command follows the script as sys.argv[1:]. os.execv does not search PATH, so command[0]
  // must be a path.
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

FakePrograms::FakePrograms(std::string binDir) : binDir_(std::move(binDir)) {
  makeDirectory(binDir_);
  makeDirectory(binDir_ + "/.fake");
  makeDirectory(binDir_ + "/.fake/responses");
}

// "./run_001.dir" gives ".%run_001.dir". An empty run path gives "", the key that a run without
// -dir, -res or -directory looks up.
std::string FakePrograms::key(const std::string& runPath) const {
  std::string k = runPath;
  for (char& c : k) {
    if (c == '/') c = '%';
  }
  return k;
}

void FakePrograms::install(const std::string& name) {
  writeFile(binDir_ + "/" + name, script(name, binDir_), 0755);
}

void FakePrograms::setOutput(const std::string& mode, const std::string& runPath,
                             const std::string& content) {
  writeFile(binDir_ + "/.fake/responses/" + mode + "@" + key(runPath), content);
}

void FakePrograms::setDefaultOutput(const std::string& mode, const std::string& content) {
  writeFile(binDir_ + "/.fake/responses/" + mode + "@@default", content);
}

void FakePrograms::setExitCode(const std::string& name, int code) {
  writeFile(binDir_ + "/.fake/" + name + ".exit", std::to_string(code) + "\n");
}

void FakePrograms::setExitCode(const std::string& name, const std::string& runPath, int code) {
  writeFile(binDir_ + "/.fake/" + name + ".exit@" + key(runPath), std::to_string(code) + "\n");
}

// A missing log reads as no runs. Lines after the last separator, from a run still going, are not
// returned.
std::vector<std::vector<std::string>> FakePrograms::calls(const std::string& name) const {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(binDir_ + "/" + name + ".log", std::ios::binary);
  std::vector<std::string> current;
  std::string line;
  while (std::getline(in, line)) {
    if (line == kRunEnd) {
      runs.push_back(current);
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return runs;
}

void FakePrograms::clearCalls(const std::string& name) {
  ::unlink((binDir_ + "/" + name + ".log").c_str());
}

std::string FakePrograms::argumentAfter(const std::vector<std::string>& call,
                                        const std::string& option) {
  // The bound i + 1 < size makes an option in last place yield "". The first occurrence wins.
  for (std::size_t i = 0; i + 1 < call.size(); ++i) {
    if (call[i] == option) return call[i + 1];
  }
  return "";
}

ScopedPathPrepend::ScopedPathPrepend(const std::string& dir) {
  const char* path = std::getenv("PATH");
  // Keeping whether PATH existed lets the destructor unset it rather than leave an empty PATH.
  hadPath_ = path != nullptr;
  if (hadPath_) oldPath_ = path;
  const std::string newPath = hadPath_ ? dir + ":" + oldPath_ : dir;
  ::setenv("PATH", newPath.c_str(), 1);
}

ScopedPathPrepend::~ScopedPathPrepend() {
  if (hadPath_) {
    ::setenv("PATH", oldPath_.c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value, bool unset) : name_(name) {
  const char* old = std::getenv(name.c_str());
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (unset) {
    ::unsetenv(name.c_str());
  } else {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace solvarium_test
