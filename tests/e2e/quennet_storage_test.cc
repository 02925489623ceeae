// Run status of a Brox working directory, read by the real libQuennet.so
// that the service loads from BROXBINDIR, asked for over IIOP.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/joined_threads.h"

namespace solvarium_test {
namespace {

// Fixture that adds a check for lock files the service leaves in a run folder under the working
// directory.
class QuennetStorageTest : public ServiceTest {
 protected:
  // No lock file of the service stays in `runDir` once a command has answered.
  void expectNoLockFiles(const std::string& runDir) {
    for (const std::string& name : listDirectory(workFile(runDir))) {
      // Matching the prefix alone catches a lock of any process id, and each failing name is
      // reported with its folder.
      EXPECT_EQ(std::string::npos, name.find("sm.native_brox_aas.")) << runDir << "/" << name;
    }
  }
};

// Runs come in two stored forms: folders holding gui-err.txt, and top-level .res and .mres result
// files holding the same lines.
TEST_F(QuennetStorageTest, StorageStatusAndListingsDescribeEveryRun) {
  mkdir(workFile("finished.dir").c_str(), 0755);
  writeFile(workFile("finished.dir/gui-err.txt"), "run False Finished run\nend Converged\n");
  mkdir(workFile("live.dir").c_str(), 0755);
  writeFile(workFile("live.dir/gui-err.txt"), "run False Live run\nprogress iteration 5\n");
  writeFile(workFile("saved.res"), "run False Saved run\nend Stopped by user\n");
  writeFile(workFile("study.mres"),
            "run True Study\nconfiguration 0 low\nconfiguration 1 high\nend Finished\n");
  startBrox();

  // Runs are keyed by name in sorted order. A run with an "end" line is completed and carries that
  // line's reason; one with only "progress" is not. The study's configurations come out sorted,
  // "high" before "low", though written low first.
  EXPECT_EQ(
      "{\n"
      "\t\"finished.dir\":\n"
      "\t{\n\t\t\"Name\":\"Finished run\"\n\t\t,\"Completed\":true\n"
      "\t\t,\"ExitReason\":\"Converged\"\n\t}\n\n"
      "\t,\n"
      "\t\"live.dir\":\n"
      "\t{\n\t\t\"Name\":\"Live run\"\n\t\t,\"Completed\":false\n\t}\n\n"
      "\t,\n"
      "\t\"saved.res\":\n"
      "\t{\n\t\t\"Name\":\"Saved run\"\n\t\t,\"Completed\":true\n"
      "\t\t,\"ExitReason\":\"Stopped by user\"\n\t}\n\n"
      "\t,\n"
      "\t\"study.mres\":\n"
      "\t{\n\t\t\"Name\":\"Study\"\n\t\t,\"Completed\":true\n"
      "\t\t,\"ExitReason\":\"Finished\"\n\t\t,\"MultiConfig\":[\"high\",\"low\"]\n\t}\n\n"
      "}\n",
      client().execute("aaS.get_storage_status"));
  // A multi-configuration result gives one entry per configuration, as name/configuration, in
  // sorted order.
  EXPECT_EQ("finished.dir\nlive.dir\nsaved.res\nstudy.mres/high\nstudy.mres/low\n",
            client().execute("aaS.list_all_brox_storages"));
  // Only the run without an end line counts as active, and it is named with a "./" prefix.
  EXPECT_EQ("./live.dir\n", client().execute("aaS.list_all_active_brox_storages"));
  expectNoLockFiles("finished.dir");
  expectNoLockFiles("live.dir");
}

TEST_F(QuennetStorageTest, RunInformationErrorReachesTheClientCut) {
  mkdir(workFile("broken.dir").c_str(), 0755);
  // 300 characters make the message longer than the client receives.
  const std::string reason(300, 'e');
  writeFile(workFile("broken.dir/gui-err.txt"), "run False Broken\nerror " + reason + "\n");
  startBrox();

  const Outcome outcome = client().tryExecute("aaS.get_storage_status");
  ASSERT_FALSE(outcome.ok) << outcome;
  EXPECT_EQ("EScriptGenericError", outcome.exception) << outcome;
  const std::string message = "Exception caught:\n./broken.dir: " + reason + "\n";
  // "Exception caught:\n" (18) plus "./broken.dir: " (14) take 32 of the 255 characters kept,
  // leaving 223 of the 300 'e's before the truncation line.
  EXPECT_EQ(message.substr(0, 255) + "\nTruncated message\n", outcome.member("errorInfo"));
  expectNoLockFiles("broken.dir");
}

// An end (a second stop signal) while a query pauses over run folders that
// cannot be locked (1 s each), or while it reads a long run (4 GiB, sparse),
// stops the query or not: its lock files go.
TEST_F(QuennetStorageTest, AnEndDuringAQueryLeavesNoLockFile) {
  mkdir(workFile("a.dir").c_str(), 0755);
  writeFile(workFile("a.dir/gui-err.txt"), "run False A\n");
  // The first round stalls the query on folders it cannot lock; the second stalls it on a long
  // read.
  for (const bool longRead : {false, true}) {
    for (const char* key : {"aaS_BROXSolvarium.txt", "instant_aaS_BROXSolvarium.txt"}) {
      ::unlink(workFile(key).c_str());
    }
    ServiceProcess& svc = startBrox();
    // The lock name carries the service's pid, so it can only be planted after the start.
    const std::string lock = "sm.native_brox_aas." + std::to_string(svc.pid()) + ".lock";
    for (const std::string run : {"b1.dir", "b2.dir", "b3.dir", "b4.dir", "b5.dir"}) {
      mkdir(workFile(run).c_str(), 0755);
      writeFile(workFile(run + "/gui-err.txt"), "run False B\n");
      // A folder already in the lock's place makes each b folder unlockable, but only in the first
      // round.
      if (!longRead) mkdir(workFile(run + "/" + lock).c_str(), 0755);
    }
    mkdir(workFile("c.dir").c_str(), 0755);
    writeFile(workFile("c.dir/gui-err.txt"), "run False C\n");
    // 12 bytes keep exactly "run False C\n"; 4LL << 30 extends the file sparsely to 4 GiB.
    ASSERT_EQ(::truncate(workFile("c.dir/gui-err.txt").c_str(), longRead ? 4LL << 30 : 12), 0);
    JoinedThreads query;
    // The query blocks through the stop, so it runs on its own thread, and its outcome is not
    // checked.
    query.start([this] { client().tryExecute("aaS.get_storage_status"); });
    // The lock that appears shows where the query stands: a.dir before the b folders, c.dir during
    // the long read.
    const std::string locked = (longRead ? "c.dir/" : "a.dir/") + lock;
    ASSERT_TRUE(waitUntil([&] { return fileExists(workFile(locked)); }, seconds(10)));
    if (longRead) std::this_thread::sleep_for(milliseconds(300));  // well into the read
    ASSERT_EQ(::kill(svc.pid(), SIGTERM), 0);
    std::this_thread::sleep_for(milliseconds(100));
    // The second SIGTERM, 100 ms after the first, is the one under test.
    ASSERT_EQ(::kill(svc.pid(), SIGTERM), 0);
    EXPECT_EQ(svc.waitForExit(seconds(10)), std::optional<int>(3));
    // The b folders are left out because their planted lock folders stay.
    for (const char* run : {"a.dir", "c.dir"}) expectNoLockFiles(run);
  }
}

TEST_F(QuennetStorageTest, RunDirectoryBesideItsResultIsAmbiguous) {
  mkdir(workFile("twice.dir").c_str(), 0755);
  writeFile(workFile("twice.dir/gui-err.txt"), "run False Twice\n");
  // The same run name appears both as a folder and as a result file.
  writeFile(workFile("twice.res"), "run False Twice\nend Converged\n");
  startBrox();

  const Outcome outcome = client().tryExecute("aaS.list_all_brox_storages");
  ASSERT_FALSE(outcome.ok) << outcome;
  // The service waits a second for the conflict to clear, then names both paths.
  EXPECT_EQ(
      "Exception caught:\n\n\nAmbiguous state:\n\t./twice.dir\n\t./twice.res\n"
      "Conflict not cleared after one second\n\n",
      outcome.member("errorInfo"));
  expectNoLockFiles("twice.dir");
}

}  // namespace
}  // namespace solvarium_test
