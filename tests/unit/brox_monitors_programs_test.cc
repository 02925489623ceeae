// BroxMonitors: construction checks, the monitor-data run and solver
// termination, driven against fake "broxmondata" / "broxstop" programs.
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "service/process_exit.h"
#include "tests/support/child_process.h"
#include "tests/support/expect_throw.h"
#include "solvers/brox/brox_servant.h"
#include "tests/support/wait_until.h"
#include "tests/unit/brox_monitors_fixture.h"
#include "tests/unit/brox_servant_fixture.h"

namespace solvarium_test {
namespace {

using BROX::BroxMonitors;
using Call = std::vector<std::string>;

// Converts a CORBA string member to std::string through its const char* conversion, so EXPECT_EQ
// compares text rather than pointers.
std::string text(const CORBA::String_member& member) { return static_cast<const char*>(member); }

TEST_F(BroxMonitorsTest, ConstructionChecksBroxBinDir) {
  // A missing BROXBINDIR and an empty one are refused with different messages; each check on the
  // message runs only when the exception was caught.
  if (const auto e = expectThrow<solvarium::StartupError>(
          [&] { BroxMonitors monitors(will(), nullptr); }, "constructed without BROXBINDIR")) {
    EXPECT_STREQ(e->what(), "BROXBINDIR environment variable is not set");
  }
  if (const auto e = expectThrow<solvarium::StartupError>(
          [&] { BroxMonitors monitors(will(), ""); }, "constructed with an empty BROXBINDIR")) {
    EXPECT_STREQ(e->what(), "BROXBINDIR environment variable is empty");
  }
  // A valid directory is kept exactly as given.
  BroxMonitors monitors(will(), broxBin());
  EXPECT_EQ(monitors.binDir(), broxBin());
}

TEST_F(BroxMonitorsTest, MonitorDataRunPassesOneArgumentPerWordAndCleansUp) {
  BroxMonitors monitors(will(), broxBin());
  // The fakes answer by mode and directory; the second directory holds shell metacharacters that
  // would create injected.res if a shell ran the command line.
  fakes().setOutput("plotinfo", "./my run.dir", "<Plots/>");
  fakes().setOutput("data", "./x;touch injected.res", "\"Time\"\n1\n");

  EXPECT_EQ(monitors.runMonitorData(" -plotinfo ", "./my run.dir", ".dir"), "<Plots/>");
  // Extra arguments arrive as separate words, so ';' and ${IFS} must reach the program verbatim.
  EXPECT_EQ(monitors.runMonitorData(" ", "./x;touch injected.res", ".res",
                                    {"-varlist", "a;touch${IFS}y", "-firsttimestep", "3"}),
            "\"Time\"\n1\n");
  // A directory with an unexpected extension gives a call without a path option, answered by the
  // mode's default output.
  fakes().setDefaultOutput("varinfo", "");
  EXPECT_EQ(monitors.runMonitorData(" -varinfo ", "./r.dir", ".other"), "");

  const std::vector<Call> calls = fakes().calls("broxmondata");
  ASSERT_EQ(calls.size(), 3u);
  // The output path differs on each run, so it is read back from each recorded call.
  const std::string out0 = FakePrograms::argumentAfter(calls[0], "-out");
  EXPECT_EQ(calls[0], (Call{"-plotinfo", "-out", out0, "-dir", "./my run.dir"}));
  // rfind(prefix, 0) == 0 is a prefix test: the output file must lie under the test's tmp
  // directory.
  EXPECT_EQ(out0.rfind(tmp() + "/", 0), 0u) << out0;
  EXPECT_NE(out0.find("brox_out_"), std::string::npos);
  const std::string out1 = FakePrograms::argumentAfter(calls[1], "-out");
  EXPECT_EQ(calls[1], (Call{"-out", out1, "-res", "./x;touch injected.res", "-varlist",
                            "a;touch${IFS}y", "-firsttimestep", "3"}));
  EXPECT_NE(out0, out1);
  EXPECT_EQ(calls[2].size(), 3u);  // "-varinfo -out <file>": an unknown form passes no path

  // Every output file and its private directory are gone; nothing was run by a shell.
  EXPECT_TRUE(tmpEntries().empty());
  EXPECT_FALSE(fileExists(work() + "/injected.res"));
  EXPECT_FALSE(fileExists(work() + "/y"));
}

TEST_F(BroxMonitorsTest, MissingOutputIsAnErrorWithDiagnostics) {
  BroxMonitors monitors(will(), broxBin());
  // Runs once with the fake present but writing nothing, then with it deleted, so a failure to
  // start ends in the same exception.
  for (bool installed : {true, false}) {
    if (!installed) ::unlink((fakes().binDir() + "/broxmondata").c_str());
    if (const auto e = expectThrow<BroxExc::EInstantScriptError>(
            [&] { monitors.runMonitorData(" -plotinfo ", "./run 1.dir", ".dir"); },
            "no error without an output file")) {
      EXPECT_EQ(e->errorType, 1);
      // The reported command keeps the mode's surrounding spaces and quotes the directory that
      // contains a space.
      EXPECT_EQ(text(e->command).rfind("broxmondata -plotinfo  -out ", 0), 0u) << text(e->command);
      EXPECT_NE(text(e->command).find(" -dir \"./run 1.dir\" "), std::string::npos);
      const std::string info = text(e->errorInfo);
      const std::string lead = installed ? "Cannot retrieve program output"
                                         : "Cannot start 'broxmondata': No such file or directory";
      // The lead line differs by cause, and each is followed by the PATH diagnostics starting with
      // the fake bin directory.
      EXPECT_EQ(info.rfind(lead + "\nPATH:\n" + fakes().binDir(), 0), 0u) << info;
      EXPECT_NE(info.find("\nBROXBINDIR:\n"), std::string::npos);
      // The diagnostics end the text, also when the program is missing.
      const std::string cwdLine = "\nCurrent Working Directory:\n" + work() + "\n";
      // Guards substr against a text shorter than the expected tail.
      ASSERT_GE(info.size(), cwdLine.size());
      EXPECT_EQ(info.substr(info.size() - cwdLine.size()), cwdLine) << info;
      EXPECT_EQ(text(e->commandOutput), "");
    }
    // Temporary outputs are removed on both the failing-program and the missing-program path.
    EXPECT_TRUE(tmpEntries().empty());
  }
}

// A program that does not return, with a child in its group: the group is
// killed at the time limit and when the process ends, and its folder goes. A
// program that answers is ended with its group too, and SIGXFSZ is back at
// its default action in it.
TEST_F(BroxMonitorsTest, ProgramThatDoesNotReturnIsEndedWithItsGroup) {
  namespace platform = solvarium::platform;
  BroxMonitors answering(will(), broxBin());
  // This script leaves a background sleep behind, saves its SigIgn mask from /proc, and writes
  // "ok" to the file named after -out.
  writeFile(fakes().binDir() + "/broxmondata",
            "#!/bin/sh\nsleep 30 &\necho $! > '" + work() + "/child'\ngrep SigIgn /proc/$$/status > '" +
                work() + "/ignored'\nwhile [ \"$1\" != -out ]; do shift; done\necho ok > \"$2\"\n",
            0755);
  // SIGXFSZ is ignored in the test process so the mask check can show it was reset in the program;
  // the previous handler is put back afterwards.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  EXPECT_EQ(answering.runMonitorData(" -plotinfo ", "./r.dir", ".dir"), "ok\n");
  std::signal(SIGXFSZ, previous);
  long child = 0;
  std::ifstream(work() + "/child") >> child;
  // The background child must die although the script returned normally, so the whole group was
  // killed.
  EXPECT_TRUE(child > 0 && waitUntil([&] { return !platform::isProcessAlive(child); }, seconds(2)));
  // substr(8) skips "SigIgn:" and its tab, leaving the hex mask; bit SIGXFSZ - 1 set would mean
  // the signal was still ignored.
  const unsigned long ignored = std::stoul(readFile(work() + "/ignored").substr(8), nullptr, 16);
  EXPECT_EQ(ignored & (1ul << (SIGXFSZ - 1)), 0u);

  const std::string pids = work() + "/group";
  const std::string runs = work() + "/runs";
  // The second script appends one line per run, saves its own pid and its background child's, then
  // execs a 10-second sleep, so it never answers within the limit.
  writeFile(fakes().binDir() + "/broxmondata",
            "#!/bin/sh\necho >> '" + runs + "'\nsleep 10 &\necho $$ $! > '" + pids +
                "'\nexec sleep 10\n",
            0755);
  const auto groupGone = [&] {
    long leader = 0, child = 0;
    std::ifstream(pids) >> leader >> child;
    return leader > 0 && child > 0 && waitUntil([&] {
             return !platform::isProcessAlive(leader) && !platform::isProcessAlive(child);
           }, seconds(2));
  };
  BroxMonitors monitors(will(), broxBin());
  const auto run = [&] { monitors.runMonitorData(" -plotinfo ", "./r.dir", ".dir"); };
  // A 300 ms limit makes runs fail fast; the default is restored before the timing check below.
  platform::TEST_setProgramTimeLimit(milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  if (const auto e = expectThrow<BroxExc::EInstantScriptError>(run)) {
    EXPECT_EQ(text(e->errorInfo).rfind("Cannot retrieve program output: 'broxmondata' stopped "
                                       "after 300 ms\nPATH:\n", 0), 0u) << text(e->errorInfo);
  }
  // The final save does not try again what a program's time limit ended.
  makeDir("r.dir");
  // With r.dir listed as a run, finalSave calls the program for it.
  setRuns({"./r.dir\tr\t0\t0\t\t"});
  EXPECT_FALSE(BROX::CBROXSolvarium(brox_test::servantOrb(),
                                    solvarium::Environment({{"BROXBINDIR", broxBin()}}))
                   .finalSave());
  // Two lines means two starts: the timed-out run above and a single one from finalSave, so
  // nothing was retried.
  EXPECT_EQ(readFile(runs), "\n\n");
  platform::TEST_setProgramTimeLimit(platform::kProgramTimeLimit);
  // Both timed runs together stay well under the 10-second sleeps, so neither waited for the
  // program.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(5));
  // The leader and the child of the last group are both dead.
  EXPECT_TRUE(groupGone());
  EXPECT_TRUE(tmpEntries().empty());

  // ThreadSanitizer cannot start a thread in a forked child.
  if (kThreadSanitizer) return;
  // The pid file is removed so the wait below sees only the new program's line.
  ASSERT_EQ(::unlink(pids.c_str()), 0);
  start = std::chrono::steady_clock::now();  // the group holds the death test's pipe
  // In the death-test child, a detached thread starts the program; once it has written its pids,
  // endProcess exits normally, which must take the program's group with it.
  EXPECT_EXIT(
      {
        std::thread([&] { try { run(); } catch (...) {} }).detach();
        waitUntil([&] { return readFile(pids).find('\n') != std::string::npos; }, seconds(5));
        solvarium::endProcess(solvarium::kExitNormal);
      },
      ::testing::ExitedWithCode(0), "");
  // Staying under 5 seconds shows the exit did not wait for the 10-second sleeps to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(5));
  EXPECT_TRUE(groupGone());
  EXPECT_TRUE(tmpEntries().empty());
}

TEST_F(BroxMonitorsTest, TerminateSolverArguments) {
  BroxMonitors monitors(will(), broxBin());
  std::string out;
  // Without a directory argument, a question of type 2 asks for one.
  if (const auto q = expectThrow<BroxExc::EInstantReadUnquotedString>([&] {
        monitors.terminateSolver(out, {"aaS.terminate_solver"}, "aaS.terminate_solver");
      })) {
    EXPECT_EQ(q->questionType, 2);
    EXPECT_EQ(text(q->questionPrompt), "Please provide the name of Brox directory");
    EXPECT_EQ(text(q->questionMessage), "");
  }
  // Two arguments are refused with an error rather than a question.
  if (const auto e = expectThrow<BroxExc::EInstantScriptError>([&] {
        monitors.terminateSolver(out, {"aaS.terminate_solver", "a", "b"},
                                 "aaS.terminate_solver a b");
      })) {
    EXPECT_EQ(text(e->errorInfo),
              "command [aaS.terminate_solver a b] does has only one parameter, the Brox solver "
              "directory.");
  }
  // A directory that does not exist is asked for again, with the given name as the message.
  if (const auto q = expectThrow<BroxExc::EInstantReadUnquotedString>([&] {
        monitors.terminateSolver(out, {"aaS.terminate_solver", "missing.dir"},
                                 "aaS.terminate_solver missing.dir");
      })) {
    EXPECT_EQ(text(q->questionPrompt), "Brox directory provided does not exist");
    EXPECT_EQ(text(q->questionMessage), "missing.dir");
  }
  // None of the three cases writes output or runs broxstop.
  EXPECT_EQ(out, "");
  EXPECT_TRUE(fakes().calls("broxstop").empty());
}

TEST_F(BroxMonitorsTest, TerminateSolverRunsTheStopProgram) {
  BroxMonitors monitors(will(), broxBin());
  makeDir("my run.dir");
  std::string out;
  // The quoted argument reaches broxstop unquoted, while the echoed command line keeps the quotes.
  monitors.terminateSolver(out, {"aaS.terminate_solver", "\"my run.dir\""},
                           "aaS.terminate_solver \"my run.dir\"");
  EXPECT_EQ(out,
            "broxstop -directory \"my run.dir\"\n"
            "Terminate solver command issued. The command will be executed at the end of "
            "current iteration\n");
  EXPECT_EQ(fakes().calls("broxstop"), (std::vector<Call>{{"-directory", "my run.dir"}}));

  // A failing stop program is not reported as issued.
  fakes().setExitCode("broxstop", 3);
  out.clear();
  auto terminate = [&] {
    monitors.terminateSolver(out, {"aaS.terminate_solver", "my run.dir"},
                             "aaS.terminate_solver my run.dir");
  };
  // Exit code 3 becomes an error naming the command and the code.
  if (const auto e = expectThrow<BroxExc::EInstantScriptError>(terminate)) {
    EXPECT_EQ(text(e->command), "broxstop -directory my run.dir");
    EXPECT_NE(text(e->errorInfo).find("exit code 3"), std::string::npos) << text(e->errorInfo);
  }
  EXPECT_EQ(out.find("Terminate solver command issued"), std::string::npos);

  // A stop program that cannot be started.
  ::unlink((fakes().binDir() + "/broxstop").c_str());
  {
    // PATH holds only the fake directory, from which broxstop was just removed, so the program
    // cannot be found.
    ScopedEnv path("PATH", fakes().binDir());
    if (const auto e = expectThrow<BroxExc::EInstantScriptError>(terminate)) {
      EXPECT_EQ(text(e->errorInfo), BroxMonitors::diagnosticText("Cannot execute program"));
    }
  }
}

TEST_F(BroxMonitorsTest, TerminateAllGoesOnAfterAFailure) {
  BroxMonitors monitors(will(), broxBin());
  makeDir("a.dir");
  makeDir("c.dir");
  makeDir("d.dir");
  writeFile(work() + "/b.res", "");
  // b.res is a file, not a directory, so stopping it fails; c.dir's record is the one holding 1
  // and done, and no line for it appears in the expected output.
  setRuns({"./a.dir\ta\t0\t0\t\t", "./b.res\tb\t0\t0\t\t", "./c.dir\tc\t0\t1\tdone\t",
           "./d.dir\td\t0\t0\t\t"});
  std::string out;
  // The failure for b.res is raised only after d.dir has been handled, and commandOutput collects
  // the text of every run.
  if (const auto e = expectThrow<BroxExc::EInstantScriptError>(
          [&] { monitors.terminateAllSolvers(out, {"aaS.terminate"}, "aaS.terminate"); },
          "no error for the run that could not be terminated")) {
    EXPECT_EQ(text(e->command), "aaS.terminate");
    EXPECT_EQ(text(e->errorInfo), "Could not terminate ./b.res");
    EXPECT_EQ(text(e->errorInfo).find("./d.dir"), std::string::npos);
    const std::string issued =
        "Terminate solver command issued. The command will be executed at the end of current "
        "iteration\n";
    EXPECT_EQ(text(e->commandOutput), "Terminating ./a.dir ...\nbroxstop -directory ./a.dir\n" +
                                          issued + "Done!\n" + "Terminating ./b.res ...\n\n" +
                                          "Terminating ./d.dir ...\nbroxstop -directory ./d.dir\n" +
                                          issued + "Done!\n");
  }
  // broxstop ran only for the two runs that could be stopped.
  EXPECT_EQ(fakes().calls("broxstop"),
            (std::vector<Call>{{"-directory", "./a.dir"}, {"-directory", "./d.dir"}}));
}

TEST_F(BroxMonitorsTest, TerminateAllArgumentsAndStatus) {
  BroxMonitors monitors(will(), broxBin());
  std::string out;
  if (const auto e = expectThrow<BroxExc::EInstantScriptError>([&] {
        monitors.terminateAllSolvers(out, {"aaS.terminate", "x"}, "aaS.terminate x");
      })) {
    // Any argument after the command is refused.
    EXPECT_EQ(text(e->errorInfo), "command [aaS.terminate x] has no parameters.");
  }

  // A run that has already finished leaves nothing to terminate and writes no output.
  setRuns({"./done.dir\tdone\t0\t1\tok\t"});
  monitors.terminateAllSolvers(out, {"aaS.terminate"}, "aaS.terminate");
  EXPECT_EQ(out, "");

  // This file makes the fake Quennet's status query fail, and its text becomes the error info.
  writeFile(work() + "/fake_quennet_fail.txt", "status unavailable");
  if (const auto e = expectThrow<BroxExc::EInstantScriptError>(
          [&] { monitors.terminateAllSolvers(out, {"aaS.terminate"}, "aaS.terminate"); })) {
    EXPECT_EQ(text(e->errorInfo), "status unavailable");
  }
  // No case in this test started broxstop.
  EXPECT_TRUE(fakes().calls("broxstop").empty());
}

}  // namespace
}  // namespace solvarium_test
