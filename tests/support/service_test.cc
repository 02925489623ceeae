/*
 * Builds each test's sandbox under one temporary root, starts the service in it with a controlled
 * environment, and tears everything down in order. The constructor creates the directories and
 * links the real Quennet library into broxbin/linux-amd64. broxEnvironment and broxOptions
 * describe a Brox run; start() replaces the current service, and startBrox waits for its key files
 * before making a client bound to them. endService is the single teardown path: it drops the
 * client, kills the service, checks stderr for a sanitizer report and dumps the output on failure.
 */
#include "tests/support/service_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/files.h"

namespace solvarium_test {

ServiceTest::ServiceTest() {
  root_ = std::make_unique<TempDir>("solvarium-e2e");
  // A sandbox that could not be created fails the fixture before any directory is made.
  if (!root_->ok()) throw std::runtime_error(root_->error());
  work_ = root_->file("work");
  bin_ = root_->file("bin");
  broxBin_ = root_->file("broxbin");
  logs_ = root_->file("logs");
  // Parents come before their children in this list because mkdir creates one level at a time;
  // results are ignored, so an existing directory is accepted.
  for (const std::string& d : {work_, bin_, broxBin_, broxBin_ + "/linux-amd64", logs_})
    mkdir(d.c_str(), 0755);
  std::string lib = QUENNET_LIBRARY;
  if (symlink(lib.c_str(), (broxBin_ + "/linux-amd64/libQuennet.so").c_str()) != 0)
    ADD_FAILURE() << "cannot link " << lib;
  sessionManager_ = std::make_unique<FakeSessionManager>();
  solver_ = std::make_unique<StandInSolver>();
}

ServiceTest::~ServiceTest() {
  // The service is killed before the solver, session manager and sandbox its environment points at
  // are destroyed.
  endService();
  solver_.reset();
  sessionManager_.reset();
  root_.reset();
}

void ServiceTest::endService() {
  // The client is dropped before the service it talks to is killed.
  client_.reset();
  if (!service_) return;
  service_->kill();
  // stderr is read only after the kill and reap, so nothing more can be appended to it.
  const std::string report = sanitizerReport(service_->stderrText());
  if (!report.empty())  // its whole stderr follows
    ADD_FAILURE() << "the service printed a sanitizer report: "
                  << report.substr(0, report.find('\n'));
  // HasFailure also sees the sanitizer failure added just above, so that case dumps the output
  // too.
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "---- service stdout ----\n%s\n---- service stderr ----\n%s\n",
                 service_->stdoutText().c_str(), service_->stderrText().c_str());
  }
  service_.reset();
}

Environment ServiceTest::broxEnvironment() const {
  Environment env;
  env["PATH"] = bin_ + ":/usr/local/bin:/usr/bin:/bin";
  env["HOME"] = work_;
  env["TMP"] = logs_;
  env["TMPDIR"] = logs_;
  env["LANG"] = "C";
  env["BROXBINDIR"] = broxBin_;
  env["AAS_HOST"] = "127.0.0.1";
  env["AAS_PORTS"] = "0";
  env["KORLEN_BROXSOLVE_PID"] = solver_->pidText();
  env["KORLEN_SESSION_MANAGER_SOCKET"] = sessionManager_->address();
  addSanitizerOptions(env);
  return env;
}

ServiceProcess::Options ServiceTest::broxOptions(const std::vector<std::string>& extraArgs) const {
  ServiceProcess::Options o;
  o.argv = {SOLVARIUM_BINARY, "-solver", "brox"};
  o.argv.insert(o.argv.end(), extraArgs.begin(), extraArgs.end());
  o.env = broxEnvironment();
  o.workDir = work_;
  o.logDir = logs_;
  return o;
}

ServiceProcess& ServiceTest::start(ServiceProcess::Options options) {
  endService();
  // Empty directories in caller-built options fall back to the sandbox's work and logs
  // directories.
  if (options.workDir.empty()) options.workDir = work_;
  if (options.logDir.empty()) options.logDir = logs_;
  service_ = std::make_unique<ServiceProcess>(std::move(options));
  return *service_;
}

bool ServiceTest::openToUser(const std::string& id, const std::vector<std::string>& more) {
  // chmod results are ignored; success is judged only by the probe below.
  for (const std::string& d : {work_ + "/..", work_}) ::chmod(d.c_str(), 0777);
  for (const std::string& d : more) ::chmod(d.c_str(), 0777);
  ServiceProcess::Options probe = broxOptions();
  probe.program = "/usr/bin/setpriv";
  probe.argv = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "/usr/bin/test",
                "-x", SOLVARIUM_BINARY, "-a", "-r", SOLVARIUM_SOURCE_DIR "/tests/sanitizers/lsan.supp"};
  // The probe checks, as user and group id with no supplementary groups, that the binary is
  // executable and the suppression file readable; the geteuid test comes first, so a non-root run
  // answers false without starting anything.
  return ::geteuid() == 0 && start(probe).waitForExit(seconds(10)) == 0;
}

ServiceProcess& ServiceTest::startBrox(const std::vector<std::string>& extraArgs) {
  ServiceProcess& svc = start(broxOptions(extraArgs));
  std::string key = "aaS_BROXSolvarium.txt";
  auto it = svc.options().env.find("BROX_AAS_KEY_FILE");
  // An empty BROX_AAS_KEY_FILE keeps the default key file name.
  if (it != svc.options().env.end() && !it->second.empty()) key = it->second;
  // Missing key files only add a failure; the client below is created either way.
  if (!svc.waitForKeyFiles({key, "instant_" + key}))
    ADD_FAILURE() << "key files did not appear; stdout:\n" << svc.stdoutText();
  client_ = std::make_unique<ServiceClient>(work_, key, "instant_" + key);
  return svc;
}

ServiceClient& ServiceTest::client() {
  // Without startBrox, a client is made on first use from the work directory alone.
  if (!client_) client_ = std::make_unique<ServiceClient>(work_);
  return *client_;
}

void ServiceTest::useFakeQuennet() {
  std::string link = broxBin_ + "/linux-amd64/libQuennet.so";
  // The old link is removed first because symlink fails when the path already exists.
  unlink(link.c_str());
  if (symlink(FAKE_QUENNET_LIBRARY, link.c_str()) != 0) ADD_FAILURE() << "cannot link fake Quennet";
}

void ServiceTest::clearWorkDir() {
  for (const std::string& name : listDirectory(work_)) removeTree(work_ + "/" + name);
}

void ServiceTest::writeProgram(const std::string& name, const std::string& body) {
  writeFile(bin_ + "/" + name, "#!/bin/sh\n" + body, 0755);
}

ProcessResult ServiceTest::runClient(const std::vector<std::string>& args, milliseconds timeout,
                                     const std::string& stdoutPath) {
  std::vector<std::string> argv = {SOLVARIUM_CLIENT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  Environment env;
  // The client tool gets a minimal environment, not the Brox one.
  env["PATH"] = "/usr/bin:/bin";
  addSanitizerOptions(env);
  ProcessResult result = runProgram(argv, env, work_, timeout, stdoutPath);
  const std::string report = sanitizerReport(result.err);
  if (!report.empty()) ADD_FAILURE() << "solvarium-client printed a sanitizer report:\n" << report;
  return result;
}

}  // namespace solvarium_test
