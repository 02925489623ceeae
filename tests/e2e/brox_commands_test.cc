// Brox commands that read the run status (through the test-only run-status
// library) or start the stop program, and how requests are serialised.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "tests/support/fake_programs.h"
#include "tests/support/harness.h"
#include "tests/support/joined_threads.h"

namespace solvarium_test {
namespace {

// The text the service prints after echoing the broxstop command line. The single-directory and
// the all-runs terminate tests append it to their expected answers.
const char kStopAnswer[] =
    "Terminate solver command issued. The command will be executed at the end of current "
    "iteration\n";

// Each test gets a Brox service that reads run status through the fake library. setRuns replaces
// the run list that the fake reads, so a test can change runs between requests without restarting
// the service.
class BroxCommandsTest : public ServiceTest {
 protected:
  // The fake library is put in place before the first run-status query. The missing-library test
  // shows that the outcome of the first lookup is kept for the life of the process.
  void SetUp() override {
    useFakeQuennet();
    startBrox();
  }
  // One line of "fake_quennet_runs.txt".
  static std::string run(const std::string& key, const std::string& name, bool multi,
                         bool completed, const std::string& reason = "",
                         const std::string& configs = "") {
    // Builds six tab-separated fields: key, name, multi flag, completed flag, exit reason and
    // comma-separated configurations. For example, run("./m", "m", true, false, "", "b,a") gives
    // "./m\tm\t1\t0\t\tb,a\n".
    return key + "\t" + name + "\t" + (multi ? "1" : "0") + "\t" + (completed ? "1" : "0") +
           "\t" + reason + "\t" + configs + "\n";
  }
  // Overwrites the whole file, so runs written by an earlier call are gone.
  void setRuns(const std::string& lines) { writeFile(workFile("fake_quennet_runs.txt"), lines); }
};

TEST_F(BroxCommandsTest, StorageStatusWritesEveryRunAsJson) {
  // Before any run file is written, the answer is an empty object.
  EXPECT_EQ(client().execute("aaS.get_storage_status"), "{\n}\n");

  // Three kinds of run: a completed single run with an exit reason, an unfinished
  // multi-configuration run with configurations "b,a", and a run with neither.
  setRuns(run("./case1.res", "case1", false, true, "Converged") +
          run("./multi", "multi", true, false, "", "b,a") + run("plain", "plain", false, false));
  // Keys lose their leading "./", so "./case1.res" becomes "case1.res". ExitReason appears only
  // when it is non-empty, and MultiConfig appears only for the multi run, sorted so that "b,a"
  // becomes ["a","b"]. Entries are joined by "\n\t,\n".
  const std::string expected =
      "{\n"
      "\t\"case1.res\":\n"
      "\t{\n"
      "\t\t\"Name\":\"case1\"\n"
      "\t\t,\"Completed\":true\n"
      "\t\t,\"ExitReason\":\"Converged\"\n"
      "\t}\n"
      "\n"
      "\t,\n"
      "\t\"multi\":\n"
      "\t{\n"
      "\t\t\"Name\":\"multi\"\n"
      "\t\t,\"Completed\":false\n"
      "\t\t,\"MultiConfig\":[\"a\",\"b\"]\n"
      "\t}\n"
      "\n"
      "\t,\n"
      "\t\"plain\":\n"
      "\t{\n"
      "\t\t\"Name\":\"plain\"\n"
      "\t\t,\"Completed\":false\n"
      "\t}\n"
      "\n"
      "}\n";
  EXPECT_EQ(client().execute("aaS.get_storage_status"), expected);
  // Further words are ignored.
  EXPECT_EQ(client().execute("aaS.get_storage_status now please"), expected);

  // Texts from the run information are JSON-escaped.
  setRuns(run("./q\"x.res", "na\\me\"", false, true, "said \"hi\""));
  EXPECT_EQ(client().execute("aaS.get_storage_status"),
            "{\n\t\"q\\\"x.res\":\n\t{\n\t\t\"Name\":\"na\\\\me\\\"\"\n"
            "\t\t,\"Completed\":true\n\t\t,\"ExitReason\":\"said \\\"hi\\\"\"\n\t}\n\n}\n");
}

// The failure file makes the fake library fail with the file's content. Each of the three commands
// that read run status turns this into errorType 1 with an empty commandOutput.
TEST_F(BroxCommandsTest, StorageStatusFailuresBecomeScriptErrors) {
  writeFile(workFile("fake_quennet_fail.txt"), "Exception caught:\nno runs\n");
  for (const std::string& command : std::vector<std::string>{
           "aaS.get_storage_status", "aaS.list_all_brox_storages",
           "aaS.list_all_active_brox_storages"}) {
    Outcome o = client().tryExecute(command);
    EXPECT_TRUE(isException(o, "EScriptGenericError",
                            {{"errorType", "1"},
                             {"errorInfo", "Exception caught:\nno runs\n"},
                             {"commandOutput", ""}}))
        << command;
    // The command member only has to begin with the command text; compare over the command's
    // length returns 0 for such a prefix.
    EXPECT_EQ(o.member("command").compare(0, command.size(), command), 0) << o;
  }
  // A message longer than the buffer arrives cut to 255 characters and marked.
  std::string longMessage(300, 'm');
  // A 300-character message is expected back as its first 255 characters followed by "\nTruncated
  // message\n".
  writeFile(workFile("fake_quennet_fail.txt"), longMessage);
  EXPECT_TRUE(isException(client().tryExecute("aaS.get_storage_status"), "EScriptGenericError",
                          {{"errorInfo", std::string(255, 'm') + "\nTruncated message\n"}}));
  // A later successful query answers normally again.
  unlink(workFile("fake_quennet_fail.txt").c_str());
  // Once the failure file is removed, the next query answers normally, so a failure leaves no
  // lasting state behind.
  EXPECT_EQ(client().execute("aaS.get_storage_status"), "{\n}\n");
}

TEST_F(BroxCommandsTest, MissingRunStatusLibraryIsReportedWithDiagnostics) {
  // The library is removed after the service has started but before any query, so the first lookup
  // finds nothing.
  unlink((broxBinDir() + "/linux-amd64/libQuennet.so").c_str());
  const std::string path = broxBinDir() + "/linux-amd64/libQuennet.so";
  Outcome first = client().tryExecute("aaS.get_storage_status");
  ASSERT_TRUE(isException(first, "EScriptGenericError"));
  std::string info = first.member("errorInfo");
  // The diagnostic must start with the missing path, then list BROXBINDIR and PATH sections so
  // that the cause can be read from the error alone.
  EXPECT_EQ(info.find("Error:" + path + " file is missing!"), 0u) << info;
  EXPECT_NE(info.find("\nBROXBINDIR:\n" + broxBinDir() + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nPATH:\n"), std::string::npos) << info;
  // Installing the library later changes nothing for this process.
  useFakeQuennet();
  // After the library is reinstalled, the second error is expected to be byte-for-byte the first
  // one, which shows that the failed lookup is remembered.
  Outcome second = client().tryExecute("aaS.get_storage_status");
  EXPECT_EQ(second.member("errorInfo"), info);
}

TEST_F(BroxCommandsTest, RunListingsStripOnlyTheLeadingDotSlash) {
  // Multi runs expand to one line per configuration as key/configuration, sorted so that "c2,c1"
  // becomes m/c1 and m/c2. Only a leading "./" is dropped: "./case./b.res" keeps its inner "./",
  // and "../up.res" is unchanged.
  setRuns(run("./a.res", "a", false, true, "Converged") +
          run("./m", "sess1", true, false, "", "c2,c1") + run("./n", "sess2", true, true, "Done", "x") +
          run("./case./b.res", "b", false, false) + run("../up.res", "up", false, false));
  // Byte order of the keys: "../up.res" < "./a.res" < "./case./b.res" < "./m" < "./n".
  EXPECT_EQ(client().execute("aaS.list_all_brox_storages"),
            "../up.res\na.res\ncase./b.res\nm/c1\nm/c2\nn/x\n");
  // With mdef-session sess1, multi runs of another session (sess2, key ./n) drop out, while single
  // runs stay.
  EXPECT_EQ(client().execute("aaS.list_all_brox_storages mdef-session sess1"),
            "../up.res\na.res\ncase./b.res\nm/c1\nm/c2\n");
  // mdef-session with no name filters nothing: the answer matches the unfiltered listing.
  EXPECT_EQ(client().execute("aaS.list_all_brox_storages mdef-session"),
            "../up.res\na.res\ncase./b.res\nm/c1\nm/c2\nn/x\n");
  // The active listing keeps only runs whose completed flag is 0, and there keys keep their "./".
  // Completed a.res and n are left out.
  EXPECT_EQ(client().execute("aaS.list_all_active_brox_storages"),
            "../up.res\n./case./b.res\n./m/c1\n./m/c2\n");
}

TEST_F(BroxCommandsTest, TerminateSolverStartsTheStopProgram) {
  // The fake broxstop is installed into binDir and records the arguments of every call, so the
  // test can count calls and read their arguments.
  FakePrograms fakes(binDir());
  fakes.install("broxstop");
  // The directory has to exist; a name that does not exist turns into a question, as the "nothere"
  // case shows.
  ASSERT_EQ(mkdir(workFile("run1").c_str(), 0755), 0);

  EXPECT_EQ(client().execute("aaS.terminate_solver run1"),
            "broxstop -directory run1\n" + std::string(kStopAnswer));
  auto calls = fakes.calls("broxstop");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(FakePrograms::argumentAfter(calls[0], "-directory"), "run1");

  // With no argument, the service raises question type 2 asking for the directory instead of a
  // script error.
  EXPECT_TRUE(isException(client().tryExecute("aaS.terminate_solver"), "EReadUnquotedString",
                          {{"questionType", "2"},
                           {"questionPrompt", "Please provide the name of Brox directory"},
                           {"questionMessage", ""}}));
  // An unknown directory raises the same question kind with another prompt and returns the given
  // text as questionMessage.
  EXPECT_TRUE(isException(client().tryExecute("aaS.terminate_solver nothere"), "EReadUnquotedString",
                          {{"questionType", "2"},
                           {"questionPrompt", "Brox directory provided does not exist"},
                           {"questionMessage", "nothere"}}));
  // Two arguments give a script error whose wording is compared exactly as the service writes it.
  EXPECT_TRUE(isException(
      client().tryExecute("aaS.terminate_solver run1 more"), "EScriptGenericError",
      {{"errorInfo",
        "command [aaS.terminate_solver run1 more] does has only one parameter, the Brox solver "
        "directory."}}));
  // None of the three refused requests started broxstop: the count is still the single call from
  // the first request.
  EXPECT_EQ(fakes.calls("broxstop").size(), 1u);
  // A folder with a blank is one argument; what a shell would split is no folder.
  ASSERT_EQ(mkdir(workFile("my run.dir").c_str(), 0755), 0);
  // The echo keeps the quotes, but broxstop receives "my run.dir" as one argument without quotes.
  EXPECT_EQ(client().execute("aaS.terminate_solver \"my run.dir\""),
            "broxstop -directory \"my run.dir\"\n" + std::string(kStopAnswer));
  EXPECT_EQ(fakes.calls("broxstop").back(), (std::vector<std::string>{"-directory", "my run.dir"}));
  // The whole text, with its ';' and ${IFS}, is checked as one directory name; no such folder
  // exists, so a question is raised.
  EXPECT_TRUE(isException(client().tryExecute("aaS.terminate_solver run1;touch${IFS}v"),
                          "EReadUnquotedString",
                          {{"questionPrompt", "Brox directory provided does not exist"},
                           {"questionMessage", "run1;touch${IFS}v"}}));
  // The count stays at 2 and no file "v" appears, so the text was never run as a shell command.
  EXPECT_EQ(fakes.calls("broxstop").size(), 2u);
  EXPECT_FALSE(fileExists(workFile("v")));

  // Without the program on PATH the error says so and shows the environment.
  unlink((binDir() + "/broxstop").c_str());
  Outcome missing = client().tryExecute("aaS.terminate_solver run1");
  ASSERT_FALSE(missing.ok);
  std::string all;
  // Every member is concatenated, because the test does not fix which member carries the text.
  for (const auto& kv : missing.members) all += kv.second + "\n";
  EXPECT_NE(all.find("Cannot execute program"), std::string::npos) << missing;
  EXPECT_NE(all.find(broxBinDir()), std::string::npos) << missing;
}

TEST_F(BroxCommandsTest, TerminateStopsEveryUnfinishedRun) {
  FakePrograms fakes(binDir());
  fakes.install("broxstop");
  ASSERT_EQ(mkdir(workFile("r1").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(workFile("r2").c_str(), 0755), 0);
  // r1 is unfinished with a folder, r2 is completed, and r3 is unfinished with no folder.
  setRuns(run("./r1", "r1", false, false) + run("./r2", "r2", false, true, "Done") +
          run("./r3", "r3", false, false));

  // r3 has no directory: it fails, r1 is still stopped, r2 is finished.
  Outcome o = client().tryExecute("aaS.terminate");
  // One failing run turns the whole command into a script error, but the output gathered so far is
  // still delivered in commandOutput.
  ASSERT_TRUE(isException(o, "EScriptGenericError", {{"errorType", "1"}, {"command", "aaS.terminate"}}));
  EXPECT_NE(o.member("errorInfo").find("Could not terminate ./r3"), std::string::npos) << o;
  std::string output = o.member("commandOutput");
  EXPECT_NE(output.find("Terminating ./r1 ...\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Done!\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Terminating ./r3 ...\n"), std::string::npos) << output;
  // Completed runs are skipped without a trace: ./r2 appears nowhere in the output.
  EXPECT_EQ(output.find("./r2"), std::string::npos) << output;
  auto calls = fakes.calls("broxstop");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(FakePrograms::argumentAfter(calls[0], "-directory"), "./r1");

  // clearCalls resets the record so that the next count covers only the following command.
  fakes.clearCalls("broxstop");
  setRuns(run("./r1", "r1", false, false) + run("./r2", "r2", false, true, "Done"));
  std::string answer = client().execute("aaS.terminate");
  EXPECT_EQ(answer.find("Terminating ./r1 ...\n"), 0u) << answer;
  EXPECT_NE(answer.find("Done!\n"), std::string::npos) << answer;
  EXPECT_EQ(fakes.calls("broxstop").size(), 1u);

  // The command takes no parameters at all; any further word is refused.
  EXPECT_TRUE(isException(client().tryExecute("aaS.terminate now"), "EScriptGenericError",
                          {{"errorInfo", "command [aaS.terminate now] has no parameters."}}));

  fakes.clearCalls("broxstop");
  ASSERT_EQ(mkdir(workFile("my run").c_str(), 0755), 0);
  setRuns(run("./my run", "mine", false, false) + run("./r2", "r2", false, true, "Done"));
  // A key with a blank reaches broxstop as one argument, "./my run". The answer is the Terminating
  // line, the echoed command, the stop answer and "Done!".
  EXPECT_EQ(client().execute("aaS.terminate"), "Terminating ./my run ...\nbroxstop -directory ./my run\n" +
                                                   std::string(kStopAnswer) + "Done!\n");
  EXPECT_EQ(fakes.calls("broxstop"), (std::vector<std::vector<std::string>>{{"-directory", "./my run"}}));
}

// A `shutdown` call while a request runs on (its program hangs) is answered
// at once; the end has the deadline of a stop signal, names what held it up,
// and takes the program with it. A second stop signal while a request holds
// what it makes (a run-status query that never returns) waits for it once.
TEST_F(BroxCommandsTest, AShutdownCallHeldUpByARequestEndsAtTheDeadline) {
  // exec keeps the shell's pid, so program.pid names the sleep process that holds the request.
  writeProgram("broxstop", "echo $$ > '" + workFile("program.pid") + "'\nexec sleep 100\n");
  ASSERT_EQ(mkdir(workFile("run1").c_str(), 0755), 0);
  ServiceClient& calls = client();  // made before two threads use it
  JoinedThreads hung;
  // The request runs on another thread and blocks there while broxstop sleeps.
  hung.start([&calls] { calls.tryExecute("aaS.terminate_solver run1"); });
  // Waiting for the pid file makes sure the program is running before shutdown is asked for.
  ASSERT_TRUE(waitUntil([&] { return fileExists(workFile("program.pid")); }, seconds(10)));
  const auto stop = std::chrono::steady_clock::now();
  // shutdown has to return within 5 s even though a request is still running.
  EXPECT_TRUE(calls.broxUnit()->shutdown());
  EXPECT_LE(std::chrono::steady_clock::now() - stop, seconds(5));
  // Exit code 3 is expected. The measured time of 29 to 35 s brackets the 30 s deadline named in
  // the standard-error line.
  EXPECT_EQ(service().waitForExit(seconds(45)), std::optional<int>(3)) << service().stderrText();
  const auto took = std::chrono::steady_clock::now() - stop;
  EXPECT_GE(took, seconds(29));
  EXPECT_LE(took, seconds(35));
  EXPECT_NE(service().stderrText().find("Shutdown: a request still runs 30 s after shutdown "
                                        "began: the final save is skipped\n"),
            std::string::npos) << service().stderrText();
  long program = 0;
  std::istringstream(readFile(workFile("program.pid"))) >> program;
  // The hung program does not outlive the service.
  EXPECT_FALSE(solvarium::platform::isProcessAlive(program));

  // A FIFO with no writer stands in place of the run file, so the fake library's read of it blocks
  // and get_storage_status never returns.
  ASSERT_EQ(::mkfifo(workFile("fake_quennet_runs.txt").c_str(), 0600), 0);  // no writer comes
  ServiceProcess& svc = startBrox();
  hung.start([&] { client().tryExecute("aaS.get_storage_status"); });
  // Half a second gives the request time to reach the blocking read; nothing synchronises this
  // step.
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_EQ(::kill(svc.pid(), SIGTERM), 0);
  // Waiting for the first signal's line makes sure the next SIGTERM is treated as a second signal.
  ASSERT_TRUE(svc.waitForStderr("SIGTERM received: shutting down\n"));
  const auto second = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(svc.pid(), SIGTERM), 0);
  EXPECT_EQ(svc.waitForExit(seconds(10)), std::optional<int>(3)) << svc.stderrText();
  // The second signal ends the service with exit code 3 within 3 s, instead of waiting for the
  // request.
  EXPECT_LE(std::chrono::steady_clock::now() - second, milliseconds(3000));
}

TEST_F(BroxCommandsTest, ARequestWaitsWhileABroxCommandRuns) {
  const std::string marks = logDir() + "/stop";
  // The stop program marks its start, sleeps 2 s, then marks its end, so the order of the marks
  // shows whether requests overlapped.
  writeProgram("broxstop", "touch '" + marks + ".started'\nsleep 2\ntouch '" + marks + ".done'\n");
  ASSERT_EQ(mkdir(workFile("run1").c_str(), 0755), 0);

  // The request runs asynchronously so that the main thread can send another request while
  // broxstop sleeps.
  std::future<Outcome> slow = std::async(std::launch::async, [&] {
    return client().tryExecute("aaS.terminate_solver run1");
  });
  ASSERT_TRUE(waitUntil([&] { return fileExists(marks + ".started"); }, seconds(10)));
  // A second client, with references of its own, asks while the program runs.
  ServiceClient other(workDir());
  std::string status = other.execute("aaS.get_status");
  // If the ".done" mark exists when get_status returns, the second request was held until the 2 s
  // stop program finished.
  bool stopDoneFirst = fileExists(marks + ".done");
  EXPECT_TRUE(stopDoneFirst) << "the second request ran while the stop program was running";
  EXPECT_EQ(status, "solver-alive\n");
  // The first request itself must still succeed after having held the other one back.
  Outcome first = slow.get();
  EXPECT_TRUE(first.ok) << first;
}

TEST_F(BroxCommandsTest, ConcurrentClientsAndBroadcastsGetWellFormedAnswers) {
  std::atomic<bool> stop{false};
  std::atomic<int> broadcasts{0};
  // One 20 s deadline bounds both the broadcast loop and every client loop.
  const auto deadline = std::chrono::steady_clock::now() + seconds(20);
  // The callback given to JoinedThreads sets stop, which ends the broadcast loop.
  JoinedThreads solverSide([&] { stop = true; });
  solverSide.start([&] {
    ServiceClient side(workDir());
    for (int i = 0; i < 2000 && !stop && std::chrono::steady_clock::now() < deadline; ++i) {
      // Broadcasts alternate between started and ended for names s0 to s6 (i % 7), so get_status
      // can only list "solver-alive" and s0 to s6.
      side.broadcast((i % 2 ? "ended:s" : "started:s") + std::to_string(i % 7));
      ++broadcasts;
    }
  });
  std::vector<std::future<std::string>> clients;
  for (int c = 0; c < 4; ++c) {
    // Four clients, each with its own ServiceClient, send up to 300 get_status calls straight
    // through executeToString.
    clients.push_back(std::async(std::launch::async, [&] {
      ServiceClient mine(workDir());
      auto scripting = mine.scripting();
      for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
        CORBA::String_var answer = scripting->executeToString("aaS.get_status");
        std::string text = answer.in();
        // Lines end with "\n", names are known, sorted and unique.
        if (!text.empty() && text.back() != '\n') return "unterminated: " + text;
        std::istringstream in(text);
        std::string line, previous;
        while (std::getline(in, line)) {
          bool known = line == "solver-alive" ||
                       (line.size() == 2 && line[0] == 's' && line[1] >= '0' && line[1] <= '6');
          if (!known) return "unknown name: <" + line + "> in " + text;
          // Lines must strictly increase, so duplicates fail too. "s3" < "solver-alive" because
          // '3' < 'o', so "solver-alive" has to come last.
          if (!previous.empty() && line <= previous) return "not sorted: " + text;
          previous = line;
        }
      }
      // An empty string means that every answer this client got was well formed.
      return std::string();
    }));
  }
  for (auto& c : clients) EXPECT_EQ(c.get(), "");
  solverSide.join();
  EXPECT_GT(broadcasts.load(), 0);
  EXPECT_TRUE(service().running());
  // The service is still running and still reports that it implements get_status.
  EXPECT_EQ(client().execute("aaS.implements.get_status"), "True");
}

}  // namespace
}  // namespace solvarium_test
