// Start-up failures: exit codes, printed lines and error files.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "tests/support/harness.h"

namespace solvarium_test {
namespace {

class ExitCodeTest : public ServiceTest {
 protected:
  // Builds the path of the error file for one run; the name embeds the child's pid, so each
  // started process has its own file in the work directory.
  std::string errorFileOf(const ServiceProcess& svc) {
    return readFile(workFile("instant_aas_error_" + std::to_string(svc.pid()) + ".txt"));
  }
};

// Takes its argument by value and lowercases each byte; the char is passed to tolower as unsigned
// char because a negative value there is undefined behaviour.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Each value, including leaving the variable unset, is expected to stop start-up with code 1,
// write the fixed-name error block, and put only a one-line reason on stderr.
TEST_F(ExitCodeTest, MissingOrInvalidSolverPidEndsWithCode1AndErrorBlock) {
  const std::vector<std::optional<std::string>> values = {
      std::nullopt, std::string("0"), std::string("abc"), std::string(""), std::string("-5"),
      std::string("99999999999")};
  for (const std::optional<std::string>& value : values) {
    SCOPED_TRACE(value ? "KORLEN_BROXSOLVE_PID=<" + *value + ">" : "KORLEN_BROXSOLVE_PID unset");
    // Emptied per value so the error block read below comes from this run, not an earlier one.
    clearWorkDir();
    ServiceProcess::Options o = broxOptions();
    if (value)
      o.env["KORLEN_BROXSOLVE_PID"] = *value;
    else
      o.env.erase("KORLEN_BROXSOLVE_PID");
    ServiceProcess& svc = start(o);
    // ASSERT rather than EXPECT ends the loop early, since the file checks below mean nothing if
    // the process did not end with 1.
    ASSERT_EQ(svc.waitForExit(seconds(10)), std::optional<int>(1)) << svc.stdoutText();
    std::string block = readFile(workFile("brox_instant_aas_error.txt"));
    // Compares the first 27 bytes, the exact length of the header line including its newline, so
    // the block must start with that line.
    EXPECT_EQ(block.compare(0, 27, "Error retrieving BROX pid.\n"), 0) << block;
    EXPECT_NE(block.find("KORLEN_BROXSOLVE_PID"), std::string::npos) << block;
    // Unset and empty values are skipped here because there is no text to find between the
    // parentheses.
    if (value && !value->empty()) {
      EXPECT_NE(block.find("(" + *value + ")"), std::string::npos) << block;
    }
    // The block goes to the error file only; stderr names the variable.
    EXPECT_EQ(svc.stdoutText(), "");
    EXPECT_NE(svc.stderrText().find("Start-up failed: KORLEN_BROXSOLVE_PID "), std::string::npos)
        << svc.stderrText();
  }

  // An error file that is a link is left alone: stderr still says why.
  clearWorkDir();
  ASSERT_EQ(symlink("elsewhere.txt", workFile("brox_instant_aas_error.txt").c_str()), 0);
  ServiceProcess::Options o = broxOptions();
  o.env.erase("KORLEN_BROXSOLVE_PID");
  ServiceProcess& svc = start(o);
  ASSERT_EQ(svc.waitForExit(seconds(10)), std::optional<int>(1)) << svc.stdoutText();
  EXPECT_FALSE(fileExists(workFile("elsewhere.txt")));
  EXPECT_EQ(svc.stdoutText(), "");
  EXPECT_NE(svc.stderrText().find("Start-up failed: KORLEN_BROXSOLVE_PID is not set: set it to "
                                  "the Brox solver's process id\n"),
            std::string::npos)
      << svc.stderrText();
}

TEST_F(ExitCodeTest, BroxBinDirMissingEmptyOrNoFolder) {
  // Runs twice: first with the variable removed, then with it present but empty, each expecting
  // its own line on stdout, in the error file and on stderr.
  for (bool unset : {true, false}) {
    SCOPED_TRACE(unset ? "BROXBINDIR unset" : "BROXBINDIR empty");
    clearWorkDir();
    ServiceProcess::Options o = broxOptions();
    if (unset)
      o.env.erase("BROXBINDIR");
    else
      o.env["BROXBINDIR"] = "";
    ServiceProcess& svc = start(o);
    ASSERT_EQ(svc.waitForExit(seconds(10)), std::optional<int>(1)) << svc.stdoutText();
    std::string line = unset ? "BROXBINDIR environment variable is not set\n"
                             : "BROXBINDIR environment variable is empty\n";
    EXPECT_NE(svc.stdoutText().find(line), std::string::npos) << svc.stdoutText();
    EXPECT_NE(errorFileOf(svc).find(line), std::string::npos) << errorFileOf(svc);
    EXPECT_NE(svc.stderrText().find(unset ? "Start-up failed: BROXBINDIR is not set: set BROXBINDIR"
                                          : "Start-up failed: BROXBINDIR is empty: set BROXBINDIR"),
              std::string::npos)
        << svc.stderrText();
    // The servants were never made: nothing is published.
    EXPECT_FALSE(fileExists(workFile("aaS_BROXSolvarium.txt")));
    // Start-up must fail before any connection to the session manager is made.
    EXPECT_FALSE(sessionManager().accepted());
  }
  // One that names no folder is said at start; it serves, and its stop ends with 4.
  ServiceProcess::Options o = broxOptions();
  // A path that does not exist, unlike the unset or empty cases, does not stop start-up.
  o.env["BROXBINDIR"] = workFile("nowhere");
  ServiceProcess& svc = start(o);
  // Waiting for the key file makes sure the SIGTERM below reaches a running service rather than
  // one still starting.
  ASSERT_TRUE(svc.waitForKeyFiles({"aaS_BROXSolvarium.txt"}));
  EXPECT_TRUE(svc.waitForStderr("BROXBINDIR '" + workFile("nowhere") + "' names no folder (No such "
                                "file or directory): run-status commands will fail, and every "
                                "stop will end with exit code 4"));
  ::kill(svc.pid(), SIGTERM);
  // With no usable folder, the stop is expected to end with code 4 instead of a normal exit.
  EXPECT_EQ(svc.waitForExit(seconds(20)), std::optional<int>(4));
}

// No kind: exit code 0, no file and one stderr line on how to choose one; a
// "-solver" that names no kind gets one line more.
TEST_F(ExitCodeTest, UnknownKindEndsAtOnceWithCode0AndNoOutput) {
  // A link named so that it contains no kind's program name; the program name then chooses no
  // kind.
  std::string plain = binDir() + "/plainprog";
  ASSERT_EQ(symlink(SOLVARIUM_BINARY, plain.c_str()), 0);
  // Each case pairs an argv with the extra stderr line it should add; 'Brox' with a capital letter
  // is expected to name no kind, and a later valid -solver after a bad one is expected not to
  // choose a kind either.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{plain}, ""},
      {{plain, "-solver", "Brox"},
       "-solver 'Brox' names no kind (see --help): the program name chooses the kind\n"},
      {{plain, "-solver", "nothing", "-solver", "brox"},
       "-solver 'nothing' names no kind (see --help): the program name chooses the kind\n"},
      {{plain, "-solver"}, "-solver has no value: the program name chooses the kind\n"}};
  for (const auto& c : cases) {
    const std::vector<std::string>& argv = c.first;
    // The four argv lengths (1, 3, 5, 2) all differ, so the size alone tells the cases apart in a
    // failure trace.
    SCOPED_TRACE(argv.size());
    ServiceProcess::Options o = broxOptions();
    o.program = plain;
    o.argv = argv;
    ServiceProcess& svc = start(o);
    EXPECT_EQ(svc.waitForExit(seconds(5)), std::optional<int>(0));
    EXPECT_EQ(svc.stdoutText(), "");
    // Exact match: the case's own line, if any, must come first, followed by the shared line.
    EXPECT_EQ(svc.stderrText(),
              c.second + "No solver kind chosen, nothing to serve: give -solver <kind>, or start "
                         "the program under a name that contains a kind's program name (see "
                         "--help)\n");
    // Nothing at all may be written, not even an error file.
    EXPECT_TRUE(listDirectory(workDir()).empty());
    EXPECT_FALSE(sessionManager().accepted());
  }
}

// "--help" and "--version" anywhere among the arguments print on stdout,
// write no file and end with code 0, whatever the program name; --help names
// each kind's required environment.
TEST_F(ExitCodeTest, HelpAndVersionPrintAndEndWithCode0) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    ServiceProcess::Options o = broxOptions();
    o.program = binDir() + "/Solvarium";
    // EEXIST is accepted because the second loop pass finds the link made by the first.
    ASSERT_EQ(symlink(SOLVARIUM_BINARY, o.program.c_str()) == 0 || errno == EEXIST, true);
    // The option comes after a valid -solver, showing it is honoured wherever it appears among the
    // arguments.
    o.argv = {o.program, "-solver", "brox", option};
    ServiceProcess& svc = start(o);
    EXPECT_EQ(svc.waitForExit(seconds(5)), std::optional<int>(0));
    EXPECT_EQ(svc.stderrText(), "");
    EXPECT_TRUE(listDirectory(workDir()).empty());
    EXPECT_FALSE(sessionManager().accepted());
    const std::string out = svc.stdoutText();
    if (std::string(option) == "--version") {
      // rfind from position 0 returns 0 only when the output starts with the given prefix.
      EXPECT_EQ(out.rfind("Solvarium ", 0), 0u) << out;
      // Exactly one newline: the version is a single line.
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
      continue;
    }
    for (const char* word : {"brox", "talvo", "grend", "3p_aas", "-solver", "-h<host>",
                             "-p<port>", "-aas-config-file", "-aas-key-file", "KORLEN_BROXSOLVE_PID",
                             "BROXBINDIR", "KORLEN_SESSION_MANAGER_SOCKET"}) {
      EXPECT_NE(out.find(word), std::string::npos) << word << "\n" << out;
    }
    // The session manager's variable under exactly the kinds that need it.
    for (const std::string kind : {"brox", "talvo", "grend", "3p_aas"}) {
      // Finds the kind's row by two leading spaces, the name and ", \"", then the next row marker
      // after the end of that line; for the last row next is npos, and substr then keeps the rest
      // of the output.
      const std::size_t at = out.find("  " + kind + ", \"");
      const std::size_t next = out.find(", \"", out.find('\n', at));
      // The variable must appear inside the slice exactly when the kind is talvo or grend.
      EXPECT_EQ(out.substr(at, next - at).find("KORLEN_SESSION_MANAGER_SOCKET") != std::string::npos,
                kind == "talvo" || kind == "grend") << kind;
    }
    EXPECT_NE(out.find("/share/doc/solvarium/README.md"), std::string::npos) << out;
    EXPECT_NE(out.find("/share/doc/solvarium/docs"), std::string::npos) << out;
  }
}

TEST_F(ExitCodeTest, UdfWithoutDescriptionEndsWithCode1) {
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"3p_aas", ""}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.first);
    clearWorkDir();
    ServiceProcess::Options o = broxOptions();
    o.argv = {SOLVARIUM_BINARY, "-solver", kind.first};
    ServiceProcess& svc = start(o);
    ASSERT_EQ(svc.waitForExit(seconds(15)), std::optional<int>(1)) << svc.stdoutText();
    if (!kind.second.empty()) {
      // Lowercasing stdout lets the expected text match whatever case the service prints.
      EXPECT_NE(lower(svc.stdoutText()).find(kind.second), std::string::npos) << svc.stdoutText();
    }
    EXPECT_FALSE(fileExists(workFile("aaS_TalvoSolvarium.txt")));
    EXPECT_FALSE(fileExists(workFile("aaS_GrendSolvarium.txt")));
  }
}

TEST_F(ExitCodeTest, TalvoWithoutSessionManagerVariableEndsWithCode1) {
  ServiceProcess::Options o = broxOptions();
  o.argv = {SOLVARIUM_BINARY, "-solver", "talvo"};
  // Only this variable is removed; the rest of the Brox environment stays in place.
  o.env.erase("KORLEN_SESSION_MANAGER_SOCKET");
  ServiceProcess& svc = start(o);
  ASSERT_EQ(svc.waitForExit(seconds(15)), std::optional<int>(1)) << svc.stdoutText();
  // Something is expected on stdout before the exit, in addition to the stderr reason checked
  // below.
  EXPECT_FALSE(svc.stdoutText().empty());
  EXPECT_NE(svc.stderrText().find("Start-up failed: KORLEN_SESSION_MANAGER_SOCKET is not set: "
                                  "TalvoSolvarium needs it"),
            std::string::npos)
      << svc.stderrText();
}

}  // namespace
}  // namespace solvarium_test
