// The Grend kind over IIOP: start-up files and keys, the commands of a fresh
// service, the solver side's broadcasts and monitor-file messages, the
// monitor listings and "monitor.json" byte for byte, hostile monitor files,
// links and save targets, and the saves by tick, "solver-shutdown", shutdown
// and the watcher.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "tests/support/grend_e2e_fixture.h"

namespace solvarium_test {
namespace {

// The header words are split over two rows: "LOAD"/"STEP" and "TOTL"/"ITER" come back joined as
// the columns "LOAD STEP" and "TOTL ITER", as mntr() expects. The last row (2, 5) supplies
// currentLoadStep 2 and currentTotlIter 5.
const char kMntr[] = "Monitor\n LOAD  TOTL\n STEP  ITER\n    1     2\n    2     5\n";
// COLDATA is read as Time/Force pairs, (0.5, 10) then (1, 12). gst() expects "1." to come back as
// 1 and the last pair as the current values.
const char kGst[] =
    "<SOLUTION><LOADSTEPDATA><HEADER><UNITS>N</UNITS><COLUMN ID=\"1\">Time</COLUMN>"
    "<COLUMN ID=\"2\">Force</COLUMN></HEADER><COLDATA>0.5 10 1. 12</COLDATA>"
    "</LOADSTEPDATA></SOLUTION>";
// The row's LOAD_STEP, SUBSTEP, ITERATION and TIME attributes become the x-axis values. The PAIR
// value 3 becomes the contact pair id under which PRES 1.5 is listed in cnd().
const char kCnd[] =
    "<SOLUTION><HEADER><UNITS>MPA</UNITS><COLUMN ID=\"1\">PAIR</COLUMN>"
    "<COLUMN ID=\"2\">PRES</COLUMN></HEADER>"
    "<COLDATA LOAD_STEP=\"1\" SUBSTEP=\"1\" ITERATION=\"3\" TIME=\"0.5\">3 1.5</COLDATA>"
    "</SOLUTION>";
// The attributes of column 2 come back as the yAxisProperties of "P3". COLDATA 0.1 1 0.2 2 splits
// into Time [0.1,0.2] and P3 [1,2], with currentTime "0.2".
const char kNlh[] =
    "<SOLUTION><HEADER><COLUMN ID=\"1\">Time</COLUMN>"
    "<COLUMN ID=\"2\" CONTACT_PAIR=\"3\" ITEM=\"P\" COMP=\"X\">P3</COLUMN></HEADER>"
    "<COLDATA>0.1 1 0.2 2</COLDATA></SOLUTION>";

// Peak resident memory of a process (VmHWM) in KiB; LONG_MAX when unknown.
long peakMemoryKiB(pid_t pid) {
  // An empty read, such as for a process that has gone, finds no "VmHWM:" and yields LONG_MAX, so
  // a memory bound checked against it fails.
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  // The offset 6 skips "VmHWM:". strtol then skips the padding and stops at " kB", so only the
  // number is returned.
  return at == std::string::npos ? LONG_MAX : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// The helpers build the service's JSON byte for byte, tabs, newlines and padding included, so any
// change in its formatting must be mirrored here.
class GrendServiceTest : public GrendE2eTest {
 protected:
  // Opens a listing object for base+ext and leaves it unclosed; each caller appends its own fields
  // and the closing brace.
  std::string head(const std::string& base, const std::string& ext, const std::string& what) {
    return "{\n\t\"name\":\"" + dashFile(base) + "\"\n\t,\"file\":\"" + dashFile(base) + ext +
           "\"\n\t,\"description\":\"" + what + "\"\n";
  }
  // With firstRow false only the last row remains, which is what "start_total_iter 3" yields: the
  // row with TOTL ITER 2 is below 3 and dropped, 5 is kept. The current values come from the last
  // row in both forms, and only this object ends with "}\n".
  std::string mntr(bool firstRow) {
    return "{\n\t\"name\":\"Monitor\"\n\t,\"file\":\"" + dashFile("job.mntr") +
           "\"\n\t,\"description\":\"Solution Monitor\"\n\t,\"additionalInfo\":\"Not recorded\"\n"
           "\t,\"columnHeaders\":\n\t[\n\t\t\"LOAD STEP\"\n\t\t,\"TOTL ITER\"\n\t]\n"
           "\t,\"LOAD STEP\":\n\t[\n" +
           (firstRow ? "\t\t1\n\t\t,2\n" : "\t\t2\n") +
           "\t]\n\t,\"currentLoadStep\":2\n\t,\"TOTL ITER\":\n\t[\n" +
           (firstRow ? "\t\t2\n\t\t,5\n" : "\t\t5\n") + "\t]\n\t,\"currentTotlIter\":5\n}\n";
  }
  // firstRow false matches "start_time 1", which drops the 0.5 row and keeps the row at 1.
  std::string gst(bool firstRow) {
    return head("track", ".gst", "Graphical Solution Tracking data") +
           "\t,\"persistedData\":\n\t{\n\t\t\"units\":\"N\"\n\t\t,\"currentTime\":1\n"
           "\t\t,\"currentForce\":12\n\t\t,\"xAxis\":\"Time\"\n"
           "\t\t,\"yAxis\":\n\t\t[\n\t\t\t\"Force\"\n\t\t]\n\t\t,\"Time\":\n\t\t[\n" +
           (firstRow ? "\t\t\t0.5\n\t\t\t,1\n" : "\t\t\t1\n") + "\t\t]\n\t\t,\"Force\":\n\t\t[\n" +
           (firstRow ? "\t\t\t10\n\t\t\t,12\n" : "\t\t\t12\n") + "\t\t]\n\t}\n}";
  }
  // The single space before "LOAD_STEP" in xAxis is part of the expected bytes.
  std::string cnd() {
    return head("contact", ".cnd", "Contact ND data") +
           "\t,\"persistedData\":\n\t{\n\t\t\"units\":\"MPA\"\n\t\t,\"currentLOADSTEP\":\"1\"\n"
           "\t\t,\"currentTIME\":\"0.5\"\n\t\t,\"xAxis\":\n\t\t[\n\t\t\t \"LOAD_STEP\"\n"
           "\t\t\t,\"SUBSTEP\"\n\t\t\t,\"ITERATION\"\n\t\t\t,\"TIME\"\n\t\t]\n"
           "\t\t,\"yAxis\":\n\t\t[\n\t\t\t\"PAIR\"\n\t\t\t,\"PRES\"\n\t\t]\n"
           "\t\t,\"ContactPairIds\":[\"3\"]\n\t\t,\"LOAD_STEP\":[1]\n\t\t,\"SUBSTEP\":[1]\n"
           "\t\t,\"ITERATION\":[3]\n\t\t,\"TIME\":[0.5]\n"
           "\t\t,\"PRES\":\n\t\t{\n\t\t\t\"3\":[1.5]\n\t\t}\n\t}\n}";
  }
  // Has no filtered form: the listing with "start_time 5" is still expected to hold both rows.
  std::string nlh() {
    return head("hist", ".nlh", "NLH data") +
           "\t,\"persistedData\":\n\t{\n\t\t\"currentTime\":\"0.2\"\n"
           "\t\t,\"xAxis\":\n\t\t[\n\t\t\t\"Time\"\n\t\t]\n"
           "\t\t,\"yAxis\":\n\t\t[\n\t\t\t\"P3\"\n\t\t]\n"
           "\t\t,\"yAxisProperties\":\n\t\t{\n\t\t\t\"P3\":\n\t\t\t{\n"
           "\t\t\t\t \"CONTACT_PAIR\":\"3\"\n\t\t\t\t,\"ITEM\"        :\"P\"\n"
           "\t\t\t\t,\"COMP\"        :\"X\"\n\t\t\t}\n\t\t}\n"
           "\t\t,\"Time\":[0.1,0.2]\n\t\t,\"P3\":[1,2]\n\t}\n}";
  }
  // The file is written into the monitor folder before the broadcast, because the activation
  // refuses a file that does not exist.
  void activate(const std::string& name, const std::string& content) {
    writeFile(dashFile(name), content);
    Outcome o = broadcast("monitor-file-activate:" + name);
    EXPECT_TRUE(o.ok) << name << "\n" << o;
  }
  // "monitor.json" as the four listings make it.
  std::string savedDocument() {
    // "{\n" is two characters long, so the size test below adds the ",\n" separator before every
    // entry except the first.
    std::string text = "{\n";
    const char* kinds[] = {"mntr", "gst", "cnd", "nlh"};
    for (const char* kind : kinds) {
      const std::string key = std::string("aaS.list_monitors_with_persisted_data ") + kind;
      if (text.size() > 2) text += ",\n";
      // Each entry is keyed by the full command text and fetched live. This must therefore be
      // called while the service still answers and holds the state the save captured, as in the
      // SIGTERM test, which calls it before the signal.
      text += "\"" + key + "\":\n" + json(key);
    }
    return text + "}";
  }
};

TEST_F(GrendServiceTest, StartUpKeysAndCommandsOfAFreshService) {
  startGrend();
  // The key in the work folder must match the copy in the monitor folder. It must also match
  // exactly the bytes the session manager received, no more.
  const std::string key = readFile(workFile("aaS_GrendSolvarium.txt"));
  EXPECT_EQ(iorTypeId(key), "IDL:AAS_CORBA/GRENDInstant/Solvers/ICoGrendUnit:1.0");
  EXPECT_EQ(readFile(dashFile("aaS_GrendSolvarium.txt")), key);
  EXPECT_TRUE(sessionManager().waitForBytes(key.size(), seconds(5)));
  EXPECT_EQ(sessionManager().received(), key);
  const std::string unitIor = readFile(workFile("instant_aaS_GrendId.txt"));
  EXPECT_EQ(iorTypeId(unitIor), "IDL:KORLEN_AAS_v1_0_0/Solvers/ICoSolverUnit:1.0");

  auto unit = grendClient().solverUnit();
  CORBA::String_var id = unit->getSolverId();
  EXPECT_STREQ(id.in(), "korlen-grend");
  // Two calls return the same string, and its type id matches the unit key file's.
  CORBA::String_var first = grendUnit()->getCoSolverUnitIor();
  CORBA::String_var second = grendUnit()->getCoSolverUnitIor();
  EXPECT_STREQ(first.in(), second.in());
  EXPECT_EQ(iorTypeId(first.in()), iorTypeId(unitIor));
  auto scripting = grendClient().scripting();
  CORBA::String_var language = scripting->getScriptingLanguageId();
  EXPECT_STREQ(language.in(), "grend_instant_aas");
  // The exception-holder command hands back the same key that start-up wrote.
  EXPECT_EQ(grendClient().execute("aaS_internal.get_grend_exception_holder_ior"), key);

  // A fresh service reports only the "aas-off" line, and the full listing is the empty array
  // "[\n]".
  EXPECT_EQ(grendClient().execute("aaS.get_status"), "aas-off\n");
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data"), "[\n]");
  const std::string suggest = grendClient().execute("aaS.suggest");
  // 14 newline characters in all, with the input-file command as the very first line.
  EXPECT_EQ(std::count(suggest.begin(), suggest.end(), '\n'), 14);
  EXPECT_EQ(suggest.find("aaS.get_command_line_input_file\n"), 0u);
  EXPECT_EQ(grendClient().execute("aaS.implements.list_monitors_with_persisted_data"), "True");
  EXPECT_EQ(grendClient().execute("aaS.implements.tic_one_minute"), "False");
  // An empty command raises EUnknown with every field checked, scope included, which is empty
  // here.
  EXPECT_TRUE(isException(grendClient().tryExecute(""), "EUnknown",
                          {{"code", "1"}, {"description", "Empty instant aaS command"},
                           {"scope", ""}, {"interfaceName", ""}, {"operation", ""},
                           {"moreInfo", ""}}));
  EXPECT_TRUE(isException(grendClient().tryExecute("aaS.get_kor_rpc_port"), "EUnknown",
                          {{"description", "Information not available"},
                           {"operation", "aaS.get_kor_rpc_port"}}));
  // An unknown command raises the Grend-specific exception, not EUnknown.
  EXPECT_TRUE(isException(grendCommand("aaS.unknown"), "GRENDInstant::EKorlenUnknown",
                          {{"code", "1"}, {"description", "Unknown instant aaS command"}}));

  // The collaborative solver unit, before and after the solver names one.
  Outcome none = capture([&] {
    // The lambda's text appears only if the call returns; before any partner is named, the
    // expectation requires an exception instead.
    KORLEN_AAS_v1_0_0::Solvers::ICoSolverUnit_var other = unit->getCollaborativeSolverUnit();
    return std::string(CORBA::is_nil(other.in()) ? "nil" : "reference");
  });
  EXPECT_TRUE(isException(none, "EUnknown",
                          {{"description", "Collaborative IOR not available"},
                           {"scope", "Grend Instant aaS"}}));
  // A nil reference passed as the partner is reported as corrupt, not as unavailable.
  CORBA::String_var nilIor = testOrb()->object_to_string(CORBA::Object::_nil());
  EXPECT_TRUE(broadcast(std::string("visited:collaborativecosolverunitior-set:") + nilIor.in()).ok);
  EXPECT_TRUE(isException(capture([&] {
                            KORLEN_AAS_v1_0_0::Solvers::ICoSolverUnit_var other =
                                unit->getCollaborativeSolverUnit();
                            return std::string();
                          }),
                          "EUnknown",
                          {{"description", "Collaborative IOR is corrupt"},
                           {"scope", "Grend Instant aaS"}}));
  // The client names a dead partner's failure, or a wrong key's on a live port, as the partner's.
  for (const auto& [port, line] : std::vector<std::pair<int, std::string>>{
           {freeLoopbackPort(), "no service answers at the partner's address\n"},
           {iorAddress(unitIor).port, "the partner's object does not exist\n"}}) {
    // A free port has no listener. The unit's own port is live but has no object under "NoUnit".
    // The client gives each failure its own line and blames the partner in both cases.
    const std::string partner = "corbaloc::127.0.0.1:" + std::to_string(port) + "/NoUnit";
    EXPECT_TRUE(broadcast("visited:collaborativecosolverunitior-set:" + partner).ok);
    EXPECT_EQ(
        runClient({"instant_aaS_GrendId.txt", "solver-unit", "getCollaborativeSolverUnit"}).err,
        "solvarium-client: the key's service answers; the failure is its partner's: " + line);
  }
  // Naming the unit itself as its partner makes the collaborative call answer with the same solver
  // id.
  EXPECT_TRUE(broadcast("visited:collaborativecosolverunitior-set:" + unitIor).ok);
  auto collaborative = unit->getCollaborativeSolverUnit();
  CORBA::String_var otherId = collaborative->getSolverId();
  EXPECT_STREQ(otherId.in(), "korlen-grend");

  // shutdown answers true and the event loop ends; a final save that fails
  // is reported with its cause and the service ends with code 4.
  ASSERT_EQ(::mkdir(workFile("monitor.json").c_str(), 0755), 0);
  // The directory created at "monitor.json" makes the final save fail after shutdown answers.
  EXPECT_TRUE(grendUnit()->shutdown());
  EXPECT_EQ(service().waitForExit(seconds(20)), std::optional<int>(4));
  EXPECT_NE(service().stdoutText().find("Shutting down...\n"), std::string::npos);
  const std::string why = "Only a writable regular file in a writable folder is replaced";
  // The error file records the failed save with every exception field, and the refusal reason
  // appears as moreInfo.
  EXPECT_EQ(readFile(workFile("instant_aas.error")),
            "\n\nKORLEN_AAS_v1_0_0::Exceptions::EUnknown caught executing solver will\n\n"
            "code: <1>\ndescription: <Error writing file 'monitor.json'>\nscope: <>\n"
            "interfaceName: <>\noperation: <aaS.save_monitors_with_persisted_data monitor.json>\n"
            "moreInfo: <" + why + ">\n");
  EXPECT_NE(service().stderrText().find("Final save failed: Error writing file 'monitor.json': " +
                                        why + "\n"),
            std::string::npos)
      << service().stderrText();
}

// A monitor folder written with backslashes: the key copy goes where the
// monitor files are read from.
TEST_F(GrendServiceTest, KeyCopyFollowsTheBackslashFolderRule) {
  // Both levels are made beforehand. The backslash path "dash\\sub" is expected to resolve to
  // dash/sub.
  ASSERT_EQ(::mkdir(workFile("dash").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(workFile("dash/sub").c_str(), 0755), 0);
  ServiceProcess::Options options = grendOptions();
  options.env["GREND_DASH_DIR_FOLDER"] = "dash\\sub";
  startGrend(options);
  EXPECT_EQ(readFile(workFile("dash/sub/aaS_GrendSolvarium.txt")),
            readFile(workFile("aaS_GrendSolvarium.txt")));
  // The activation succeeds only because the file lies under dash/sub, which shows that monitor
  // files are read from there.
  writeFile(workFile("dash/sub/job.mntr"), kMntr);
  EXPECT_TRUE(broadcast("monitor-file-activate:job.mntr").ok);
}

TEST_F(GrendServiceTest, WithoutTheSessionManagerVariableEndsWithCode1) {
  ServiceProcess::Options options = grendOptions();
  // Without this variable the service ends with code 1 and prints that no exception clients are
  // registered.
  options.env.erase("KORLEN_SESSION_MANAGER_SOCKET");
  ServiceProcess& svc = start(options);
  ASSERT_EQ(svc.waitForExit(seconds(15)), std::optional<int>(1)) << svc.stdoutText();
  EXPECT_NE(svc.stdoutText().find("No registered GrendSolvarium exception clients!\n"),
            std::string::npos)
      << svc.stdoutText();
}

TEST_F(GrendServiceTest, BroadcastsMonitorListingsAndHostileFiles) {
  startGrend();
  // The reported progress is "40 %": the leading space and trailing tab of the broadcast are
  // dropped.
  EXPECT_TRUE(broadcast("overall-progress: 40 %\t").ok);
  EXPECT_TRUE(broadcast("started:solve").ok);
  EXPECT_EQ(grendClient().execute("aaS.get_overall_progress"), "40 %");
  // Each "started:" broadcast adds its name as a line after "aas-off".
  EXPECT_EQ(grendClient().execute("aaS.get_status"), "aas-off\nsolve\n");

  // A message that contradicts the tables reaches the solver side as UNKNOWN.
  const std::string missing = dashFile("none.mntr");
  // The broadcaster sees CORBA::UNKNOWN, while the reason, with the full path, goes to
  // instant_aas_error.txt.
  EXPECT_TRUE(isException(broadcast("monitor-file-activate:none.mntr"), "CORBA::UNKNOWN"));
  EXPECT_EQ(readFile(workFile("instant_aas_error.txt")),
            "\nInvalid activate file broadcast. File '" + missing + "' does not exist.\n");

  activate("job.mntr", kMntr);
  activate("track.gst", kGst);
  activate("contact.cnd", kCnd);
  activate("hist.nlh", kNlh);
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data mntr"), "[\n" + mntr(true) + "]");
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data mntr x start_total_iter 3"),
            "[\n" + mntr(false) + "]");
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data gst - start_time 1"),
            "[\n" + gst(false) + "]");
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data cnd"), "[\n" + cnd() + "]");
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data nlh x start_time 5"),
            "[\n" + nlh() + "]");
  // The full listing comes in the order gst, mntr, nlh, cnd, which differs from both the
  // activation order and savedDocument's order.
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data"),
            "[\n" + gst(true) + "," + mntr(true) + "," + nlh() + "," + cnd() + "]");
  EXPECT_EQ(grendClient().execute("aaS.save_monitors_with_persisted_data"), "Done!");
  EXPECT_EQ(readFile(workFile("monitor.json")), savedDocument());

  // In use by the solver, then deleted.
  EXPECT_TRUE(broadcast("monitor-file-open:hist.nlh").ok);
  // While the solver holds the file open, the listing carries a warning object instead of data.
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data nlh"),
            "[\n{\n\t\"Warning\": \"File '" + dashFile("hist.nlh") +
                "' is in use by the solver and cannot be accessed\"\n}\n]");
  EXPECT_TRUE(broadcast("monitor-file-closed:hist.nlh").ok);
  ASSERT_EQ(::unlink(dashFile("hist.nlh").c_str()), 0);
  // Once the file is closed and deleted, the error text includes errno 2 and its message.
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data nlh"),
            "[\n{\n\t\"Error\": \"Opening file '" + dashFile("hist.nlh") +
                "', Error   2: No such file or directory\"\n}\n]");

  // Hostile files: refused documents add nothing (and no separator); a FIFO
  // or a directory named like a monitor answers the opening error.
  activate("a.gst", "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><SOLUTION>&e;</SOLUTION>");
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "<a>";
  activate("b.gst", deep);
  activate("c.gst", "<SOLUTION><LOADSTEPDATA><HEADER><COLUMN ID=\"99999999\">x");
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data gst"), "[\n" + gst(true) + "]");
  ASSERT_EQ(::mkfifo(dashFile("pipe.mntr").c_str(), 0644), 0);
  // The broadcast succeeds for a FIFO and for a directory; the failure shows only when the file is
  // listed.
  EXPECT_TRUE(broadcast("monitor-file-activate:pipe.mntr").ok);
  ASSERT_EQ(::mkdir(dashFile("dir.cnd").c_str(), 0755), 0);
  EXPECT_TRUE(broadcast("monitor-file-activate:dir.cnd").ok);
  // A malformed monitor is expected to leave the saved document valid JSON, as checked at 292.
  activate("short.mntr", "T\nA B\n1 2 3\n\"4\\ 5");
  // Loosely written numbers keep their sign; a file over the size limit (a
  // sparse 2 GiB + 1) answers its error object without being read.
  activate("loose.mntr", "Loose\n A  B\n -.5E+01 -01.5\n");
  activate("huge.mntr", "");
  // (2 << 30) + 1 is 2147483649 bytes, one past 2 GiB, made sparse by truncate.
  ASSERT_EQ(::truncate(dashFile("huge.mntr").c_str(), (off_t(2) << 30) + 1), 0);
  // A directory yields an error with no errno text, unlike the deleted file at 257.
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data cnd"),
            "[\n" + cnd() + ",{\n\t\"Error\": \"Opening file '" + dashFile("dir.cnd") +
                "'\"\n}\n]");
  const std::string all = json("aaS.list_monitors_with_persisted_data mntr");
  const std::string loose = "\t,\"A\":\n\t[\n\t\t-0.5E+01\n\t]\n\t,\"currentA\":-0.5E+01\n"
                            "\t,\"B\":\n\t[\n\t\t-1.5\n\t]\n\t,\"currentB\":-1.5\n}";
  // Searched for rather than compared whole, since the order of the mntr entries is not pinned.
  for (const std::string& found :
       {"\"Error\": \"Opening file '" + dashFile("pipe.mntr") + "'\"", loose,
        "\"Error\": \"Insufficient memory to process file '" + dashFile("huge.mntr") + "'\""}) {
    EXPECT_NE(all.find(found), std::string::npos) << found << "\n" << all;
  }
  EXPECT_EQ(grendClient().execute("aaS.save_monitors_with_persisted_data"), "Done!");
  EXPECT_EQ(readFile(workFile("monitor.json")), savedDocument());
  EXPECT_TRUE(isValidJson(readFile(workFile("monitor.json"))));
  EXPECT_NE(readFile(workFile("monitor.json")).find(loose), std::string::npos);
  // 1024 * 1024 KiB is 1 GiB, so the 2 GiB file cannot have been read into memory.
  EXPECT_LT(peakMemoryKiB(service().pid()), 1024 * 1024);

  const std::string trace = readFile(workFile("grend_broadcasts.txt"));
  // The trace must start with the two broadcasts in the order they were sent, each wrapped in
  // "<<broadcast::" and ">>".
  EXPECT_EQ(trace.find("<<broadcast::overall-progress: 40 %\t>>\n<<broadcast::started:solve>>\n"),
            0u) << trace;
}

TEST_F(GrendServiceTest, MonitorLinksAndSaveTargetsAreRefused) {
  ServiceProcess::Options options = grendOptions();
  if (::geteuid() == 0) {
    // Root writes any file: the service runs without that capability.
    options.program = "/usr/bin/setpriv";
    options.argv.insert(options.argv.begin(),
                        {"setpriv", "--bounding-set=-dac_override,-dac_read_search"});
  }
  startGrend(options);

  // A sibling of the monitor folder whose name begins with the folder's name
  // is outside it: named there, or reached through a monitor file swapped
  // for a link.
  const std::string secret = dash() + "2/secret.gst";
  ASSERT_EQ(::mkdir((dash() + "2").c_str(), 0755), 0);
  writeFile(secret, kGst);
  EXPECT_TRUE(
      isException(broadcast("monitor-file-activate:../dash2/secret.gst"), "CORBA::UNKNOWN"));
  activate("t.gst", kGst);
  ASSERT_EQ(::unlink(dashFile("t.gst").c_str()), 0);
  // Swapping an activated file for a link makes the listing an opening error, with none of the
  // link target's data.
  ASSERT_EQ(::symlink(secret.c_str(), dashFile("t.gst").c_str()), 0);
  EXPECT_EQ(json("aaS.list_monitors_with_persisted_data gst"),
            "[\n{\n\t\"Error\": \"Opening file '" + dashFile("t.gst") + "'\"\n}\n]");
  EXPECT_EQ(grendClient().execute("aaS.save_monitors_with_persisted_data"), "Done!");
  EXPECT_EQ(readFile(workFile("monitor.json")), savedDocument());
  // No "Force" column in the save shows that the secret file's content never reached it.
  EXPECT_EQ(readFile(workFile("monitor.json")).find("Force"), std::string::npos);

  // A FIFO, a read-only file and a missing folder are not saved to.
  ASSERT_EQ(::mkfifo(workFile("pipe.json").c_str(), 0644), 0);
  writeFile(workFile("kept.json"), "kept");
  ASSERT_EQ(::chmod(workFile("kept.json").c_str(), 0444), 0);
  const std::string save = "aaS.save_monitors_with_persisted_data ";
  for (const char* name : {"pipe.json", "kept.json"}) {
    EXPECT_TRUE(isException(
        grendClient().tryExecute(save + name), "EUnknown",
        {{"description", std::string("Error writing file '") + name + "'"},
         {"moreInfo", "Only a writable regular file in a writable folder is replaced"}}))
        << name;
  }
  struct stat info;
  ASSERT_EQ(::lstat(workFile("pipe.json").c_str(), &info), 0);
  // The refused FIFO is left a FIFO, and the read-only file keeps its content.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(readFile(workFile("kept.json")), "kept");
  // A missing folder gives the system's error text as moreInfo.
  EXPECT_TRUE(isException(grendClient().tryExecute(save + "no/such/m.json"), "EUnknown",
                          {{"description", "Error writing file 'no/such/m.json'"},
                           {"moreInfo", "No such file or directory"}}));
}

TEST_F(GrendServiceTest, TickSolverShutdownAndTheWatcherSave) {
  startGrend();
  activate("job.mntr", kMntr);
  EXPECT_EQ(grendClient().execute("aaS.set_auto_save_period_json_monitors 1"),
            "Auto-Save set at 1 minutes");
  // With a period of one minute, a single tick is enough to save.
  EXPECT_EQ(grendClient().execute("aaS_internal.tic_one_minute"), "");
  EXPECT_EQ(readFile(workFile("monitor.json")), savedDocument());
  ASSERT_EQ(::unlink(workFile("monitor.json").c_str()), 0);
  // A save that fails is named in the error file; the flag is still set.
  ASSERT_EQ(::mkdir(workFile("monitor.json").c_str(), 0755), 0);
  // The broadcast still succeeds; the failure is only recorded in the error file.
  EXPECT_TRUE(broadcast("started:solver-shutdown").ok);
  EXPECT_EQ(grendClient().execute("aaS.get_status"), "aas-off\nsolver-shutdown\n");
  EXPECT_NE(readFile(workFile("instant_aas_error.txt")).find("Error writing file 'monitor.json'"),
            std::string::npos);
  ASSERT_EQ(::rmdir(workFile("monitor.json").c_str()), 0);
  // A repeated solver-shutdown broadcast saves once the target is free, and the status line is not
  // added twice.
  EXPECT_TRUE(broadcast("started:solver-shutdown").ok);
  EXPECT_EQ(readFile(workFile("monitor.json")), savedDocument());
  EXPECT_EQ(grendClient().execute("aaS.get_status"), "aas-off\nsolver-shutdown\n");

  // The solver announces its process id and goes before the watcher has
  // taken it; the watcher shuts the service down and the final save writes
  // "monitor.json" again.
  EXPECT_TRUE(broadcast("visited:grend-pid:" + solver().pidText()).ok);
  ASSERT_EQ(::unlink(workFile("monitor.json").c_str()), 0);
  const auto gone = std::chrono::steady_clock::now();
  // After the pid is announced, the solver's death alone must end the service with code 0 within
  // 20 s, rewriting "monitor.json".
  solver().kill();
  EXPECT_EQ(service().waitForExit(seconds(30)), std::optional<int>(0));
  EXPECT_LT(std::chrono::steady_clock::now() - gone, seconds(20));
  EXPECT_TRUE(fileExists(workFile("monitor.json")));
  EXPECT_NE(service().stdoutText().find("Shutting down...\n"), std::string::npos);
}

TEST_F(GrendServiceTest, SigtermEndsWithTheFinalSave) {
  startGrend();
  activate("job.mntr", kMntr);
  // Computed before the signal, because the service cannot answer once it is stopping.
  const std::string expected = savedDocument();
  ASSERT_EQ(::kill(service().pid(), SIGTERM), 0);
  EXPECT_EQ(service().waitForExit(seconds(20)), std::optional<int>(0));
  EXPECT_EQ(readFile(workFile("monitor.json")), expected);
  EXPECT_NE(service().stdoutText().find("Shutting down...\n"), std::string::npos);
}

TEST_F(GrendServiceTest, AFullDiskTearsNoTraceRecordAndAFailedFinalSaveEndsWith4) {
  startGrend();
  activate("job.mntr", kMntr);
  writeFile(workFile("monitor.json"), "old");
  const rlimit full{400, RLIM_INFINITY};  // below the new "monitor.json"
  // Applies only to the service process, capping the size of any file it writes.
  ASSERT_EQ(::prlimit(service().pid(), RLIMIT_FSIZE, &full, nullptr), 0);
  // A 400-character broadcast makes the trace record exceed the cap. No part of it may be left in
  // the trace, hence no "xx".
  EXPECT_TRUE(broadcast(std::string(400, 'x')).ok);
  EXPECT_EQ(readFile(workFile("grend_broadcasts.txt")).find("xx"), std::string::npos);
  EXPECT_TRUE(service().waitForStderr(
      "Cannot append to 'grend_broadcasts.txt': File too large: the file is left as it was\n"));
  ASSERT_EQ(::kill(service().pid(), SIGTERM), 0);
  // The final save is larger than the cap, so it fails, the service ends with 4, and the old file
  // is left intact.
  EXPECT_EQ(service().waitForExit(seconds(20)), std::optional<int>(4));
  EXPECT_EQ(readFile(workFile("monitor.json")), "old");
}

// The watcher connects within seconds of the start and ticks a minute
// after it began; with a period of one minute that tick saves.
TEST_F(GrendServiceTest, TheWatcherTicksOnceAMinute) {
  const auto started = std::chrono::steady_clock::now();
  startGrend();
  activate("job.mntr", kMntr);
  EXPECT_EQ(grendClient().execute("aaS.set_auto_save_period_json_monitors 1"),
            "Auto-Save set at 1 minutes");
  // At 45 s after the start no minute tick has happened yet, so no save exists.
  std::this_thread::sleep_until(started + seconds(45));
  EXPECT_FALSE(fileExists(workFile("monitor.json")));
  // The timeout is whatever remains until 75 s after the start, polled every 200 ms, which
  // brackets the tick at about one minute.
  EXPECT_TRUE(waitUntil([&] { return fileExists(workFile("monitor.json")); },
                        std::chrono::duration_cast<milliseconds>(started + seconds(75) -
                                                                 std::chrono::steady_clock::now()),
                        milliseconds(200)));
  EXPECT_EQ(readFile(workFile("monitor.json")), savedDocument());
}

}  // namespace
}  // namespace solvarium_test
