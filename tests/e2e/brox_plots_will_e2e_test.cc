// Brox report plots, variable names, the will, the monitor save and the
// service's end with it, over IIOP with the fake programs.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/brox_e2e_fixture.h"

namespace solvarium_test {
namespace {

using Args = std::vector<std::string>;

// Two plots: Residuals has lines for Mass and Energy against Iteration, and Temps has one line for
// Temp against Time. This is the default plotinfo output for every run.
const char kPlots[] =
    "<Plots>\n"
    " <Plot Name=\"Residuals\" DisplayName=\"Res\" Visibility=\"true\">\n"
    "  <XAxis DisplayName=\"Iteration\" LogarithmicScale=\"false\"/>\n"
    "  <YAxis DisplayName=\"Value\" LogarithmicScale=\"true\"/>\n"
    "  <PlotLine><XVar Name=\"Iteration\" DisplayName=\"It\"/>"
    "<YVar Name=\"Mass\" DisplayName=\"m\"/></PlotLine>\n"
    "  <PlotLine><XVar Name=\"Iteration\" DisplayName=\"It\"/>"
    "<YVar Name=\"Energy\" DisplayName=\"e\"/></PlotLine>\n"
    " </Plot>\n"
    " <Plot Name=\"Temps\" DisplayName=\"T\" Visibility=\"false\">\n"
    "  <XAxis DisplayName=\"Time\" LogarithmicScale=\"false\"/>\n"
    "  <YAxis DisplayName=\"K\" LogarithmicScale=\"false\"/>\n"
    "  <PlotLine><XVar Name=\"Time\" DisplayName=\"t\"/>"
    "<YVar Name=\"Temp\" DisplayName=\"T\"/></PlotLine>\n"
    " </Plot>\n"
    "</Plots>\n";

// Two data rows of Iteration and Mass, used as the default output of the data listing.
const char kData[] = "\"Iteration\",\"Mass\"\n1,0.5\n2,0.25\n";

std::string plotLine(const std::string& x, const std::string& xd, const std::string& y,
                     const std::string& yd) {
  // One plot-line object, with five tabs of indentation as the service writes it.
  return "\t\t\t\t\t{\n\t\t\t\t\t\t\"xVarName\":\"" + x + "\",\n\t\t\t\t\t\t\"xVarDisplayName\":\"" +
         xd + "\",\n\t\t\t\t\t\t\"yVarName\":\"" + y + "\",\n\t\t\t\t\t\t\"yVarDisplayName\":\"" +
         yd + "\"\n\t\t\t\t\t}\n";
}

std::string plot(const std::string& name, const std::string& display, const std::string& visible,
                 const std::string& x, const std::string& xLog, const std::string& y,
                 const std::string& yLog, const std::vector<std::string>& lines) {
  // Visibility and the log-scale flags are passed as unquoted text such as "true", because they
  // appear as JSON booleans.
  std::string text = "\t\t\t{\n\t\t\t\t\"plotName\":\"" + name +
                     "\",\n\t\t\t\t\"plotDisplayName\":\"" + display +
                     "\",\n\t\t\t\t\"plotVisibility\":" + visible +
                     ",\n\t\t\t\t\"xAxisDisplayName\":\"" + x +
                     "\",\n\t\t\t\t\"xAxisLogarithmicScale\":" + xLog +
                     ",\n\t\t\t\t\"yAxisDisplayName\":\"" + y +
                     "\",\n\t\t\t\t\"yAxisLogarithmicScale\":" + yLog +
                     ",\n\t\t\t\t\"plotLines\":\n\t\t\t\t[\n";
  // Lines are joined by "\t\t\t\t\t," on a line of its own, with nothing before the first line.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\t\t\t\t\t,\n" : "") + lines[i];
  return text + "\t\t\t\t]\n\t\t\t}\n";
}

const std::string& massLine() {
  // Built once, on first use, by the function-local static.
  static const std::string line = plotLine("Iteration", "It", "Mass", "m");
  return line;
}
const std::string& residualsMassOnly() {
  // This is Residuals with only its Mass line, which is all that variable-list "Mass" and
  // plot-list "Residuals" leave.
  static const std::string text =
      plot("Residuals", "Res", "true", "Iteration", "false", "Value", "true", {massLine()});
  return text;
}
const std::string& allPlots() {
  // Both plots as an unfiltered listing gives them, wrapped in "\t\t[" and "\t\t]".
  static const std::string text =
      "\t\t[\n" +
      plot("Residuals", "Res", "true", "Iteration", "false", "Value", "true",
           {massLine(), plotLine("Iteration", "It", "Energy", "e")}) +
      "\t\t\t,\n" +
      plot("Temps", "T", "false", "Time", "false", "K", "false", {plotLine("Time", "t", "Temp", "T")}) +
      "\t\t]\n";
  return text;
}

// "monitorType" and location of one run object, opening brace included.
std::string runHead(bool saved, const std::string& location) {
  // A saved result gets SavedMonitor and monitorFile, and a directory gets DirectoryMonitor and
  // monitorDir. For example, runHead(true, "s1.res") starts
  // "\t{\n\t\t\"monitorType\":\t\"SavedMonitor\"".
  return std::string("\t{\n\t\t\"monitorType\":\t\"") + (saved ? "SavedMonitor" : "DirectoryMonitor") +
         "\"\n\t\t,\n\t\t\"" + (saved ? "monitorFile" : "monitorDir") + "\":\t\"" + location +
         "\"\n\t\t,\n\t\t\"metaData\":\n";
}

// The data text kData gives in a report-plot answer.
const std::string& dataText() {
  // monitorRecords is 2 because kData has two rows, and each column becomes an array of its
  // values.
  static const std::string text =
      "\t\t,\"Data\":\n\n\t{\n\t\t\"monitorRecords\": 2\n\t\t,\n\t\t\"Iteration\":\n"
      "\t\t[\n\t\t\t1\n\t\t\t,\n\t\t\t2\n\t\t]\n\t\t,\n\t\t\"Mass\":\n"
      "\t\t[\n\t\t\t0.5\n\t\t\t,\n\t\t\t0.25\n\t\t]\n\t}\n";
  return text;
}

// Characters between the first "[" and the last "]"; empty without any "{".
std::string inner(const std::string& answer) {
  const std::size_t open = answer.find('[');
  const std::size_t close = answer.rfind(']');
  // No brackets, or a "]" before the first "[", give "". An empty array such as "[\n]\n" has no
  // "{" and gives "" too, so empty listings add nothing when spliced.
  if (open == std::string::npos || close == std::string::npos || close <= open) return "";
  std::string text = answer.substr(open + 1, close - open - 1);
  return text.find('{') == std::string::npos ? "" : text;
}

class BroxPlotsWillE2eTest : public BroxE2eTest {
 protected:
  void SetUp() override {
    // Two run directories, one with a blank in its name, and one saved result, s1.res. The default
    // outputs are set before the service starts.
    makeDir("run_001.dir");
    makeDir("my run.dir");
    writeFile(workFile("s1.res"), "saved");
    fakes().setDefaultOutput("plotinfo", kPlots);
    fakes().setDefaultOutput("data", kData);
    startService();
  }
  std::string will() { return json("aaS.retrieve_will"); }
  // Names containing "tmp" in the work folder, used to detect temporaries that a save left behind.
  std::vector<std::string> workTempFiles() {
    std::vector<std::string> found;
    for (const std::string& name : listDirectory(workDir()))
      if (name.find("tmp") != std::string::npos) found.push_back(name);
    return found;
  }
};

TEST_F(BroxPlotsWillE2eTest, ReportPlotsAndTheirPersistedData) {
  EXPECT_EQ(json("aaS.list_report_plots"),
            "[\n" + runHead(false, "my run.dir") + allPlots() + "\t}\n\t," +
                runHead(false, "run_001.dir") + allPlots() + "\t}\n]\n");
  auto calls = takeMonitorCalls();
  ASSERT_EQ(calls.size(), 2u);
  // withoutOutFile replaces the output path with "<out>". The two calls are sorted because their
  // order is not fixed.
  std::vector<Args> seen = {withoutOutFile(calls[0]), withoutOutFile(calls[1])};
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<Args>{{"-plotinfo", "-out", "<out>", "-dir", "./my run.dir"},
                                     {"-plotinfo", "-out", "<out>", "-dir", "./run_001.dir"}}));

  // Filters, a session with a blank (quoted), and the time steps given to
  // the monitor listing end first.
  EXPECT_EQ(json("aaS.list_report_plots_with_persisted_data start-time-step 3 session-name "
                 "\"my run\" variable-list \"Mass\" end-time-step 9 plot-list \"Residuals\""),
            "[\n" + runHead(false, "my run.dir") + "\t\t[\n" + residualsMassOnly() + "\t\t]\n" +
                dataText() + "\t}\n]\n");
  // For the chosen session, the plotinfo call comes first and the data call second, with -varlist
  // Mass.
  calls = takeMonitorCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(withoutOutFile(calls[0]), (Args{"-plotinfo", "-out", "<out>", "-dir", "./my run.dir"}));
  EXPECT_EQ(withoutOutFile(calls[1]),
            (Args{"-out", "<out>", "-dir", "./my run.dir", "-varlist", "Mass", "-lasttimestep", "9",
                  "-firsttimestep", "3"}));

  // The quoted session stays quoted in the will, escaped in its JSON, and a
  // save replays it.
  EXPECT_EQ(will(),
            "{\n\t\"session-name\":\t\"\\\"my run\\\"\"\n\t,\n\t\"attributes\":\n\t[\n"
            "\t\t\"plot-list\"\n\t\t,\n\t\t\"\\\"Residuals\\\"\"\n\t\t,\n"
            "\t\t\"variable-list\"\n\t\t,\n\t\t\"\\\"Mass\\\"\"\n\t]\n}\n");
  // The save replays the will.
  EXPECT_EQ(client().execute("aaS.save_report_plots_with_persisted_data monitor.json"),
            "JSON monitors saved in 'monitor.json'.\n");
  // The file is framed by "[\n\n" and "\n\n]\n", unlike the listing's answer.
  EXPECT_EQ(readFile(workFile("monitor.json")),
            "[\n\n" + runHead(false, "my run.dir") + "\t\t[\n" + residualsMassOnly() + "\t\t]\n" +
                dataText() + "\t}\n\n]\n");
  // Discards the calls made by the save so that the next count starts fresh.
  takeMonitorCalls();

  // Without a variable filter the plotted variables are asked for.
  EXPECT_EQ(json("aaS.list_saved_report_plots_with_persisted_data"),
            "[\n" + runHead(true, "s1.res") + allPlots() + dataText() + "\t}\n]\n");
  // The saved run is addressed with -res. With no variable filter, -varlist is the sorted set of
  // every plotted variable: Energy;Iteration;Mass;Temp;Time.
  calls = takeMonitorCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(withoutOutFile(calls[1]), (Args{"-out", "<out>", "-res", "./s1.res", "-varlist",
                                            "Energy;Iteration;Mass;Temp;Time"}));
  // No plot selected: no monitor listing, "Data" is {}.
  EXPECT_EQ(json("aaS.list_saved_report_plots_with_persisted_data plot-list \"None\""),
            "[\n" + runHead(true, "s1.res") + "\t\t[\n\t\t]\n\t\t,\"Data\":\n{}\t}\n]\n");
  // Only the plotinfo call ran.
  EXPECT_EQ(takeMonitorCalls().size(), 1u);
  // The service's TMP folder has to be empty after these listings.
  expectTmpEmpty("the report-plot listings");

  // Four malformed option sets: plot-list without a value, an unknown option, session-name given
  // twice, and a stray word after a value.
  for (const char* args : {" plot-list", " color red", " session-name a session-name b", " plot-list \"A\" x"}) {
    const std::string command = std::string("aaS.list_report_plots") + args;
    EXPECT_TRUE(isException(client().tryExecute(command), "EScriptGenericError",
                            {{"command", command},
                             {"errorInfo", "command [" + command + "] has invalid parameters"}}));
  }

  // Output that is not XML is the kind's script error, not an empty answer.
  fakes().setOutput("plotinfo", "./run_001.dir", "<Plots><Plot Name=\"a\">");
  // Only run_001.dir gets the broken XML, but the whole command fails.
  Outcome broken = client().tryExecute("aaS.list_report_plots");
  ASSERT_TRUE(isException(broken, "EScriptGenericError", {{"command", "aaS.list_report_plots"}}))
      << broken;
  // The message names the program, broxmondata, and the run whose output failed, followed by the
  // parser's own text.
  EXPECT_EQ(broken.member("errorInfo").find("Cannot parse the output of broxmondata for "
                                            "./run_001.dir:\n"),
            0u)
      << broken;
  EXPECT_GT(broken.member("errorInfo").size(), 60u) << broken;  // the parser's message
  // A DOCTYPE declaring an external entity is also answered with a script error, and the parser's
  // complaint reaches standard error.
  fakes().setOutput("plotinfo", "./run_001.dir",
                    "<!DOCTYPE p [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Plots>&e;</Plots>");
  EXPECT_TRUE(isException(client().tryExecute("aaS.list_report_plots"), "EScriptGenericError"));
  EXPECT_TRUE(service().waitForStderr("parse exception: "));
  // Parse failures must not leave output files in TMP.
  expectTmpEmpty("the parse failures");
}

TEST_F(BroxPlotsWillE2eTest, VariableNames) {
  fakes().setDefaultOutput("varinfo",
                           "<Variables><Variable Name=\"Mass\" Unit=\"kg\"/>"
                           "<Variable Name=\"Q&quot;x\" Unit=\"a\\b\"/></Variables>");
  const std::string meta =
      "\t\t[\n\t\t\t{\n\t\t\t\t\"Name\":\"Mass\"\n\t\t\t\t,\"Unit\":\"kg\"\n\t\t\t}\n"
      "\t\t\t,{\n\t\t\t\t\"Name\":\"Q\\\"x\"\n\t\t\t\t,\"Unit\":\"a\\\\b\"\n\t\t\t}\n\t\t]\n";
  // The "all" listing covers both directories and the saved result, one varinfo call each: three
  // in total.
  EXPECT_EQ(json("aaS.list_all_variable_names"),
            "[\n" + runHead(false, "my run.dir") + meta + "\t}\n\t," + runHead(false, "run_001.dir") +
                meta + "\t}\n\t," + runHead(true, "s1.res") + meta + "\t}\n]\n");
  EXPECT_EQ(takeMonitorCalls().size(), 3u);
  // session-name ./s1 selects the saved s1.res.
  EXPECT_EQ(json("aaS.list_saved_variable_names session-name ./s1"),
            "[\n" + runHead(true, "s1.res") + meta + "\t}\n]\n");
  // The active listing finds no directory named s1, so the answer is "[\n]\n" and no program runs;
  // hence the single call counted next.
  EXPECT_EQ(json("aaS.list_active_variable_names session-name s1"), "[\n]\n");
  auto calls = takeMonitorCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(withoutOutFile(calls[0]), (Args{"-varinfo", "-out", "<out>", "-res", "./s1.res"}));

  // A session-name without a value, a repeated session-name and stray words are all refused with
  // the same message.
  for (const char* args : {" session-name", " session-name a session-name b", " x y"}) {
    const std::string command = std::string("aaS.list_all_variable_names") + args;
    EXPECT_TRUE(isException(client().tryExecute(command), "EScriptGenericError",
                            {{"errorInfo", "command [" + command + "] has invalid parameters"}}));
  }
  // The Variable element is never closed, so parsing fails.
  fakes().setOutput("varinfo", "./s1.res", "<Variables><Variable Name=\"a\"></Variables>");
  Outcome broken = client().tryExecute("aaS.list_saved_variable_names");
  ASSERT_TRUE(isException(broken, "EScriptGenericError")) << broken;
  EXPECT_EQ(broken.member("errorInfo").find("Cannot parse the output of broxmondata for ./s1.res:\n"),
            0u)
      << broken;
  expectTmpEmpty("the variable listings");
}

TEST_F(BroxPlotsWillE2eTest, WillFollowsTheReportPlotCommands) {
  // Implicit will amends are on by default, and switching them on again only reports it.
  EXPECT_EQ(client().execute("aaS.get implicit_will_amends"), "on");
  EXPECT_EQ(client().execute("aaS.set implicit_will_amends on"), "<implicit_will_amends> is already on");
  EXPECT_EQ(will(), "{\n}\n");
  // The error text quotes the command without its stray parameter.
  EXPECT_TRUE(isException(client().tryExecute("aaS.retrieve_will now"), "EScriptGenericError",
                          {{"errorInfo", "command [aaS.retrieve_will] does not have parameters"}}));

  // Empty will: the metadata is both plain listings.
  const std::string a = json("aaS.list_report_plots");
  const std::string b = json("aaS.list_saved_report_plots");
  // Clears the calls made by the two listings so that the next count covers the metadata alone.
  takeMonitorCalls();
  // With an empty will, the metadata joins the bodies of the plain directory and saved listings
  // with "\n,\n". Two directories plus s1.res make the three calls.
  EXPECT_EQ(json("aaS.retrieve_will_metadata"), "[\n" + inner(a) + "\n,\n" + inner(b) + "\n]\n");
  EXPECT_EQ(takeMonitorCalls().size(), 3u);  // plot information only
  // Any word after the command is refused as an invalid option.
  EXPECT_TRUE(isException(client().tryExecute("aaS.retrieve_will_metadata x"),
                          "EScriptGenericError", {{"errorInfo", "Invalid option[x]"}}));

  const std::string options = " session-name run_001 plot-list \"Residuals\" variable-list \"Mass\"";
  // A listing with options amends the will: session-name is kept as given, and attributes pair
  // each option with its quoted value.
  json("aaS.list_report_plots" + options);
  const std::string willText =
      "{\n\t\"session-name\":\t\"run_001\"\n\t,\n\t\"attributes\":\n\t[\n\t\t\"plot-list\"\n"
      "\t\t,\n\t\t\"\\\"Residuals\\\"\"\n\t\t,\n\t\t\"variable-list\"\n\t\t,\n"
      "\t\t\"\\\"Mass\\\"\"\n\t]\n}\n";
  EXPECT_EQ(will(), willText);
  // A failing report-plot command leaves the will.
  EXPECT_FALSE(client().tryExecute("aaS.list_report_plots plot-list").ok);
  EXPECT_EQ(will(), willText);
  // The metadata replays the will with persisted data.
  const std::string withData = json("aaS.list_report_plots_with_persisted_data" + options);
  // run_001 matches no saved result, so the answer is empty, but the will stays as it was.
  EXPECT_EQ(json("aaS.list_saved_report_plots_with_persisted_data" + options), "[\n]\n");
  takeMonitorCalls();
  // Only run_001 matches the will, so the metadata holds that run's plots with their data.
  EXPECT_EQ(json("aaS.retrieve_will_metadata"), "[\n" + inner(withData) + "\n]\n");
  EXPECT_EQ(takeMonitorCalls().size(), 2u);  // plot information and data of run_001
  EXPECT_EQ(will(), willText);
  // A listing without plot or variable list empties the will.
  json("aaS.list_saved_report_plots session-name s1");
  // A listing without plot-list or variable-list empties the will even though it names a session.
  EXPECT_EQ(will(), "{\n}\n");

  // Switched off, only the amend command changes the will.
  EXPECT_EQ(client().execute("aaS.set implicit_will_amends off"), "<implicit_will_amends> turned off.");
  // Switching off when already off reports it, just as switching on did.
  EXPECT_EQ(client().execute("aaS.set implicit_will_amends off"), "<implicit_will_amends> is already off");
  EXPECT_EQ(client().execute("aaS.get implicit_will_amends"), "off");
  takeMonitorCalls();
  // Amending only the plot list resets the session to all, written as "" in the will, and the
  // variables to their defaults.
  EXPECT_EQ(client().execute("aaS.amend_report_plots_will plot-list \"Temps\""),
            "BROX Will updated with new <plot-list>:\n\t\"Temps\"\n"
            "BROX Will updated to include all sessions.\n"
            "BROX Will updated to include all default variables.\n");
  const std::string tempsWill =
      "{\n\t\"session-name\":\t\"\"\n\t,\n\t\"attributes\":\n\t[\n\t\t\"plot-list\"\n"
      "\t\t,\n\t\t\"\\\"Temps\\\"\"\n\t]\n}\n";
  EXPECT_EQ(will(), tempsWill);
  // With implicit amends off, a listing with a variable list does not change the will.
  json("aaS.list_report_plots variable-list \"Mass\"");
  EXPECT_EQ(will(), tempsWill);
  // Amending only session-name s1 leaves a will with neither attributes nor a session in its JSON.
  EXPECT_EQ(client().execute("aaS.amend_report_plots_will session-name s1"),
            "BROX Will updated with new <session-name>:\n\ts1\n"
            "BROX Will updated to include all default plots.\n"
            "BROX Will updated to include all default variables.\n");
  EXPECT_EQ(will(), "{\n}\n");
  // Without options, the amend resets all three parts.
  EXPECT_EQ(client().execute("aaS.amend_report_plots_will"),
            "BROX Will updated to include all sessions.\n"
            "BROX Will updated to include all default plots.\n"
            "BROX Will updated to include all default variables.\n");
  EXPECT_EQ(takeMonitorCalls().size(), 2u);  // only the listing ran the program, once per run
  EXPECT_EQ(client().execute("aaS.set implicit_will_amends on"), "<implicit_will_amends> turned on.");
  // The only accepted values are on and off; the get form takes no further words, and the set and
  // get forms both need the option name.
  EXPECT_TRUE(isException(client().tryExecute("aaS.set implicit_will_amends maybe"),
                          "EScriptGenericError",
                          {{"errorInfo", "Invalid command[aaS.set implicit_will_amends maybe]"}}));
  EXPECT_TRUE(isException(client().tryExecute("aaS.get implicit_will_amends x"),
                          "EScriptGenericError",
                          {{"errorInfo", "Invalid command[aaS.get implicit_will_amends x]"}}));
  EXPECT_TRUE(isException(client().tryExecute("aaS.get"), "EScriptGenericError",
                          {{"errorInfo", "Invalid command[aaS.get]"}}));
}

TEST_F(BroxPlotsWillE2eTest, MonitorSaveOnCommandOnTickAndAtShutdown) {
  // No file name raises question type 2, with monitor.json as the default answer.
  EXPECT_TRUE(isException(client().tryExecute("aaS.save_report_plots_with_persisted_data"),
                          "EReadUnquotedString",
                          {{"questionType", "2"},
                           {"questionPrompt", "JSON persisted monitors filename"},
                           {"defaultAnswer", "monitor.json"}}));
  // The extra word is named in the error.
  EXPECT_TRUE(isException(client().tryExecute("aaS.save_report_plots_with_persisted_data a b"),
                          "EScriptGenericError", {{"errorInfo", "Invalid command[b]"}}));

  const std::string a = json("aaS.list_report_plots_with_persisted_data");
  const std::string b = json("aaS.list_saved_report_plots_with_persisted_data");
  // The expected file is the directory and saved listings joined by "\n\t,\n".
  const std::string expected = "[\n" + inner(a) + "\n\t,\n" + inner(b) + "\n]\n";
  // A "," as the file name selects the default, as the answer shows.
  EXPECT_EQ(client().execute("aaS.save_report_plots_with_persisted_data ,"),
            "JSON monitors saved in 'monitor.json'.\n");
  EXPECT_EQ(readFile(workFile("monitor.json")), expected);
  EXPECT_TRUE(isValidJson(readFile(workFile("monitor.json"))));

  // A failing save keeps the previous file whole and leaves no temporary.
  fakes().setOutput("plotinfo", "./s1.res", "<Plots><Plot");
  // The broken plot output for s1.res makes the save fail.
  EXPECT_TRUE(isException(client().tryExecute("aaS.save_report_plots_with_persisted_data ,"),
                          "EScriptGenericError"));
  // After the failed save, the file from the earlier save is still whole.
  EXPECT_EQ(readFile(workFile("monitor.json")), expected);
  fakes().setOutput("plotinfo", "./s1.res", kPlots);
  // A folder with a file inside it serves as the target to check that nothing in it is replaced.
  makeDir("busy");
  writeFile(workFile("busy/keep"), "x");
  // A folder cannot be opened for writing: refused before anything runs.
  EXPECT_TRUE(isException(client().tryExecute("aaS.save_report_plots_with_persisted_data busy"),
                          "EScriptGenericError", {{"errorInfo", "Cannot open output file name."}}));
  EXPECT_EQ(readFile(workFile("busy/keep")), "x");
  // A path leading out of the work folder is refused with the same fixed text, and nothing is
  // written there.
  EXPECT_TRUE(isException(
      client().tryExecute("aaS.save_report_plots_with_persisted_data ../outside.json"),
      "EScriptGenericError", {{"errorInfo", "Cannot open output file name."}}));
  EXPECT_FALSE(fileExists(workDir() + "/../outside.json"));
  // workTempFiles()[0] is evaluated only when the check fails, that is, when the list is not
  // empty.
  EXPECT_TRUE(workTempFiles().empty()) << workTempFiles()[0];
  // The fixed answers leave out why; standard error says it.
  service().waitForStderr("Brox report-plot save: Refused '../outside.json'");
  const std::string err = service().stderrText();
  EXPECT_NE(err.find("Brox report-plot save: Cannot replace '"), std::string::npos) << err;
  EXPECT_NE(err.find("/busy': Is a directory\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Brox report-plot save: Refused '../outside.json': it lies outside '"),
            std::string::npos) << err;
  // Cleanup so that later saves and temporary-file checks see no stray folder.
  unlink(workFile("busy/keep").c_str());
  rmdir(workFile("busy").c_str());

  // The will names a configuration of a multi-configuration run: every
  // configuration is saved, in name order.
  makeDir("mc");
  // One unfinished multi-configuration run, ./mc, whose configurations are listed as cfg_1,cfg_0.
  // This setRuns belongs to the e2e fixture and takes a list of lines.
  makeDir("mc/cfg_1.dir");
  makeDir("mc/cfg_0.dir");
  setRuns({"./mc\tStudy\t1\t0\t\tcfg_1,cfg_0"});
  // The will names only cfg_1 of the study.
  client().execute("aaS.amend_report_plots_will session-name mc/cfg_1 plot-list \"Temps\"");
  const std::string c0 = json(
      "aaS.list_report_plots_with_persisted_data plot-list \"Temps\" session-name ./mc/cfg_0");
  const std::string c1 = json(
      "aaS.list_report_plots_with_persisted_data plot-list \"Temps\" session-name ./mc/cfg_1");
  // cfg_0 stands second in the list "cfg_1,cfg_0" and carries index 1.
  EXPECT_NE(c0.find("\"multiConfigIndex\":\t1\n"), std::string::npos) << c0;
  // The two listings amended the will, so it is set back to cfg_1 before the save.
  client().execute("aaS.amend_report_plots_will session-name mc/cfg_1 plot-list \"Temps\"");
  EXPECT_EQ(client().execute("aaS.save_report_plots_with_persisted_data study.json"),
            "JSON monitors saved in 'study.json'.\n");
  // Every configuration is saved, cfg_0 before cfg_1.
  EXPECT_EQ(readFile(workFile("study.json")), "[\n" + inner(c0) + "\n\t,\n" + inner(c1) + "\n]\n");
  // The replayed commands leave the will as the client set it.
  EXPECT_EQ(will(),
            "{\n\t\"session-name\":\t\"mc/cfg_1\"\n\t,\n\t\"attributes\":\n\t[\n"
            "\t\t\"plot-list\"\n\t\t,\n\t\t\"\\\"Temps\\\"\"\n\t]\n}\n");
  // Resets the will to all runs for the auto-save steps below.
  client().execute("aaS.amend_report_plots_will");

  // Auto-save period and the minute tick.
  EXPECT_TRUE(isException(client().tryExecute("aaS.set_auto_save_period_json_monitors"),
                          "EReadUnquotedString",
                          {{"questionPrompt", "Auto-Save period in minutes"}, {"defaultAnswer", "1"}}));
  // Zero, a negative value, trailing letters, a word and a fraction are all refused.
  for (const char* bad : {"0", "-3", "5x", "five", "2.5"}) {
    EXPECT_TRUE(isException(client().tryExecute(std::string("aaS.set_auto_save_period_json_monitors ") + bad),
                            "EScriptGenericError",
                            {{"errorInfo", "Please provide a positive number for auto-save period."}}))
        << bad;
  }
  EXPECT_TRUE(isException(client().tryExecute("aaS.set_auto_save_period_json_monitors 1 2"),
                          "EScriptGenericError", {{"errorInfo", "Invalid command[2]"}}));
  // A failing save at the tick is reported, not raised, and keeps the file.
  const std::string before = readFile(workFile("monitor.json"));
  // With the period still 1, this tick saves; the save fails, the tick answers "" and the failure
  // is printed on standard output.
  fakes().setOutput("plotinfo", "./s1.res", "not xml");
  EXPECT_EQ(client().execute("aaS_internal.tic_one_minute"), "");
  EXPECT_EQ(readFile(workFile("monitor.json")), before);
  EXPECT_TRUE(service().waitForStdout("Auto-save of monitor.json failed", seconds(2)))
      << service().stdoutText();
  fakes().setOutput("plotinfo", "./s1.res", kPlots);
  // The period question's default answer then follows the new period.
  EXPECT_EQ(client().execute("aaS.set_auto_save_period_json_monitors 2"),
            "Auto-Save period set to 2 minutes.");
  EXPECT_TRUE(isException(client().tryExecute("aaS.set_auto_save_period_json_monitors"),
                          "EReadUnquotedString", {{"defaultAnswer", "2"}}));
  ASSERT_EQ(unlink(workFile("monitor.json").c_str()), 0);
  // With a period of 2, the first tick after the change writes nothing and the second writes the
  // file.
  EXPECT_EQ(client().execute("aaS_internal.tic_one_minute"), "");
  EXPECT_FALSE(fileExists(workFile("monitor.json")));
  EXPECT_EQ(client().execute("aaS_internal.tic_one_minute"), "");
  const std::string saved = readFile(workFile("monitor.json"));
  EXPECT_TRUE(isValidJson(saved)) << saved;
  // The will is reset to all runs, so the tick's save includes the configuration folders of mc.
  EXPECT_NE(saved.find("\"monitorDir\":\t\"mc/cfg_0.dir\""), std::string::npos) << saved;

  // At shutdown the monitors are saved once more.
  ASSERT_EQ(unlink(workFile("monitor.json").c_str()), 0);
  // The shutdown call saves once more, with the same content as the last tick, and exits with 0.
  EXPECT_TRUE(client().broxUnit()->shutdown());
  EXPECT_EQ(service().waitForExit(seconds(20)), std::optional<int>(0));
  EXPECT_EQ(readFile(workFile("monitor.json")), saved);
  EXPECT_TRUE(workTempFiles().empty());
  expectTmpEmpty("the saves");
}

// SIGTERM, SIGINT, SIGHUP and SIGXCPU end the service as a shutdown call
// does: the final save, exit code 0; SIGUSR1, SIGUSR2 and SIGALRM do not. A
// SIGINT ignored at start (a background job) stays ignored; signals blocked
// by the launcher are unblocked; a write past the file size limit fails and
// the service goes on.
TEST_F(BroxPlotsWillE2eTest, StopSignalsEndWithTheFinalSave) {
  // A save on command gives the reference content for every final save below.
  EXPECT_EQ(client().execute("aaS.save_report_plots_with_persisted_data expected.json"),
            "JSON monitors saved in 'expected.json'.\n");
  const std::string expected = readFile(workFile("expected.json"));
  ASSERT_TRUE(isValidJson(expected)) << expected;
  // The SIGTERM round uses the service from SetUp. The other rounds remove the key files of the
  // previous run and start a new service.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGXCPU}) {
    SCOPED_TRACE(signal);
    if (signal != SIGTERM) {
      ::unlink(workFile("aaS_BROXSolvarium.txt").c_str());
      ::unlink(workFile("instant_aaS_BROXSolvarium.txt").c_str());
      startService();
    }
    ::unlink(workFile("monitor.json").c_str());
    if (signal == SIGXCPU) {
      // The three other signals are sent first; waiting for the line of SIGALRM, sent last, makes
      // sure all three were handled without ending the service.
      for (const int other : {SIGUSR1, SIGUSR2, SIGALRM}) ASSERT_EQ(::kill(service().pid(), other), 0);
      EXPECT_TRUE(service().waitForStderr("SIGALRM received: ignored\n"));
    }
    ASSERT_EQ(::kill(service().pid(), signal), 0);
    EXPECT_EQ(service().waitForExit(seconds(20)), std::optional<int>(0));
    EXPECT_EQ(readFile(workFile("monitor.json")), expected);
  }
  EXPECT_NE(service().stderrText().find("SIGXCPU received: shutting down\n"), std::string::npos);

  ServiceProcess::Options background = broxOptions();
  background.env["TMP"] = serviceTmp();
  background.env["TMPDIR"] = serviceTmp();
  background.program = "/usr/bin/python3";
  // The launcher ignores SIGINT, puts SIGXFSZ back to its default action, blocks SIGTERM, SIGINT
  // and SIGHUP, limits file size to 1 MiB, then execs the service with the same arguments.
  background.argv = {"python3", "-c",
                     "import os, resource, signal as s, sys\n"
                     "s.signal(s.SIGINT, s.SIG_IGN); s.signal(s.SIGXFSZ, s.SIG_DFL)\n"
                     "s.pthread_sigmask(s.SIG_BLOCK, {s.SIGTERM, s.SIGINT, s.SIGHUP})\n"
                     "resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))\n"
                     "os.execv(sys.argv[1], sys.argv[1:])",
                     SOLVARIUM_BINARY, "-solver", "brox"};
  ::unlink(workFile("aaS_BROXSolvarium.txt").c_str());
  ::unlink(workFile("instant_aaS_BROXSolvarium.txt").c_str());
  ServiceProcess& svc = start(background);
  ASSERT_TRUE(svc.waitForKeyFiles({"aaS_BROXSolvarium.txt", "instant_aaS_BROXSolvarium.txt"}))
      << svc.stdoutText();
  ::unlink(workFile("monitor.json").c_str());
  // An ignored SIGINT must leave the service running after half a second.
  ASSERT_EQ(::kill(svc.pid(), SIGINT), 0);
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_TRUE(svc.running());
  KORLEN_AAS_v1_0_0::Types::CoOctetBuffer big;
  // 2 << 20 bytes is 2 MiB, twice the 1 MiB limit. Even with SIGXFSZ at its default action, the
  // upload must fail with EUnknown while the service keeps running.
  big.length(2 << 20);
  const Outcome upload = capture([&] {
    client().fileSystem()->uploadFile("big.bin", big);
    return std::string();
  });
  EXPECT_TRUE(isException(upload, "EUnknown", {{"description", "File write operation failed!"}}))
      << upload;
  EXPECT_TRUE(workTempFiles().empty());
  // SIGTERM was blocked by the launcher yet still ends the service with the final save.
  ASSERT_EQ(::kill(svc.pid(), SIGTERM), 0);
  EXPECT_EQ(svc.waitForExit(seconds(20)), std::optional<int>(0));
  EXPECT_EQ(readFile(workFile("monitor.json")), expected);

  ServiceProcess::Options quiet = broxOptions();  // the session manager takes no more
  quiet.env["TMP"] = quiet.env["TMPDIR"] = serviceTmp();
  quiet.env["KORLEN_SESSION_MANAGER_SOCKET"] = "";
  const std::vector<std::string> keys = {"aaS_BROXSolvarium.txt", "instant_aaS_BROXSolvarium.txt"};
  // A second stop signal cuts the final save short, while its program hangs,
  // while it writes a large file, while the program hangs and the save's
  // thread, held by ptrace as in a slow fsync, could take the signal but not
  // act (at once), or once the program filled its folder with more files than
  // the end's bound lets go. Nothing of the save stays.
  std::string large = "\"Iteration\",\"Mass\"\n";
  while (large.size() < (40u << 20)) large += std::to_string(large.size()) + ",0.5\n";
  for (const int variant : {0, 1, 2, 3}) {  // hangs, writes, held, crowds
    const bool writing = variant == 1;
    for (const std::string& key : keys) ::unlink(workFile(key).c_str());
    ServiceProcess::Options options = quiet;  // the leak check cannot stop a traced thread
    if (variant == 2) options.env["ASAN_OPTIONS"] += ":detect_leaks=0";
    ASSERT_TRUE(start(options).waitForKeyFiles(keys));
    // The save being cut short has to leave this content as it is.
    writeFile(workFile("monitor.json"), "previous");
    // Variant 1 gives s1.res the large data. Variants 0 and 2 install a program that sleeps 20 s;
    // variant 3 installs one that fills its folder.
    if (writing) fakes().install("broxmondata");
    if (writing) fakes().setOutput("data", "./s1.res", large);
    if (!writing) writeProgram("broxmondata", variant == 3 ? kFolderFillingProgram : "sleep 20\n");
    // The first SIGTERM starts the final save, which then hangs or writes depending on the
    // variant.
    ASSERT_EQ(::kill(service().pid(), SIGTERM), 0);
    EXPECT_TRUE(service().waitForStderr("SIGTERM received: shutting down\n"));
    if (writing) {
      // Polls every millisecond until a temporary appears, meaning the save is writing.
      EXPECT_TRUE(waitUntil([&] { return !workTempFiles().empty(); }, seconds(20), milliseconds(1)));
    } else if (variant == 3) {
      // The folder-filling program's "filled" file shows that it is done.
      EXPECT_TRUE(waitUntil([&] { return fileExists(workFile("filled")); }, seconds(60)));
    } else {
      std::this_thread::sleep_for(milliseconds(500));
    }
    // Held is true only when PTRACE_SEIZE succeeds; otherwise variant 2 runs as variant 0.
    const bool held = variant == 2 && ::ptrace(PTRACE_SEIZE, service().pid(), nullptr, nullptr) == 0;
    ASSERT_EQ(::kill(service().pid(), SIGTERM), 0);
    if (held) {
      EXPECT_TRUE(service().waitForStderr("cut short", seconds(3)));
      siginfo_t stop = {};  // the thread stopped for the signal: let it go on with it
      // WNOWAIT checks for a stopped thread without consuming its state. waitpid then consumes it,
      // and the detach passes the stopping signal on.
      if (::waitid(P_PID, service().pid(), &stop, WSTOPPED | WNOHANG | WNOWAIT | __WALL) == 0 &&
          stop.si_pid == service().pid()) {
        int status = 0;
        ::waitpid(service().pid(), &status, __WALL);
        ::ptrace(PTRACE_DETACH, service().pid(), nullptr, WSTOPSIG(status));
      }
    }
    // ThreadSanitizer holds the handler while the main thread waits for the program.
    EXPECT_EQ(service().waitForExit(seconds(25)), std::optional<int>(3));
    // The last line: what the end itself brought about is not blamed on the save.
    const std::string err = service().stderrText();
    const std::string cutShort = "Shutdown: a second stop signal (SIGTERM): the final save is cut "
                                 "short\n";
    // The cut-short line must be the very end of standard error. If it is absent, find gives npos,
    // min turns that into size(), and the empty substring fails the check.
    EXPECT_EQ(err.substr(std::min(err.size(), err.find(cutShort))), cutShort) << err;
    EXPECT_EQ(readFile(workFile("monitor.json")), "previous");
    EXPECT_TRUE(workTempFiles().empty()) << workTempFiles()[0];
    // TMP has to empty within 30 s for every variant.
    EXPECT_TRUE(waitUntil([&] { return listDirectory(serviceTmp()).empty(); }, seconds(30)))
        << "left in TMP after a save cut short: " << variant;
  }
}

// A stdout that nobody reads, filled by a program: one stop signal ends with the save and 0;
// a second one after the save has ended says so with 0 (4: it failed), never "cut short".
TEST_F(BroxPlotsWillE2eTest, AFullStdoutHoldsUpNoEnd) {
  ServiceProcess::Options unread = broxOptions();
  unread.env["TMP"] = unread.env["TMPDIR"] = serviceTmp();
  unread.program = "/usr/bin/python3";
  unread.argv = stdoutPipeLauncher(false, {SOLVARIUM_BINARY, "-solver", "brox"});
  // broxstop becomes a program that fills stdout.
  writeProgram("broxstop", kStdoutFillingProgram);
  const std::vector<std::string> keys = {"aaS_BROXSolvarium.txt", "instant_aaS_BROXSolvarium.txt"};
  for (const int run : {0, 1, 2}) {  // one signal; two; two with a save that fails
    SCOPED_TRACE(run);
    for (const std::string& key : keys) ::unlink(workFile(key).c_str());
    ::unlink(workFile("monitor.json").c_str());
    ServiceProcess& svc = start(unread);
    ASSERT_TRUE(svc.waitForKeyFiles(keys));
    // terminate_solver starts the filling program. tryExecute is used because only the filling
    // matters here, not the answer.
    client().tryExecute("aaS.terminate_solver run_001.dir");
    // In the third round, the broken plot output for s1.res makes the final save fail.
    if (run == 2) fakes().setOutput("plotinfo", "./s1.res", "<Plots");
    ASSERT_EQ(::kill(svc.pid(), SIGTERM), 0);
    // The file whose appearance shows that the save has ended: monitor.json, or the error file
    // when the save fails.
    const std::string saved = workFile(run == 2 ? "aas_instant_error.txt" : "monitor.json");
    if (run > 0) {
      ASSERT_TRUE(waitUntil([&] { return fileExists(saved); }, seconds(20), milliseconds(1)));
      // The error file can appear before the save returns; 50 ms lets it return before the second
      // signal.
      if (run == 2) std::this_thread::sleep_for(milliseconds(50));  // the save has returned
      ::kill(svc.pid(), SIGTERM);
    }
    // Exit code 4 when the save failed, otherwise 0.
    EXPECT_EQ(svc.waitForExit(seconds(20)), std::optional<int>(run == 2 ? 4 : 0));
    EXPECT_EQ(fileExists(workFile("monitor.json")), run != 2);
    const std::string err = svc.stderrText();
    EXPECT_EQ(err.find("cut short"), std::string::npos) << err;
    // The "has ended" line appears only in the rounds that send a second signal.
    EXPECT_EQ(err.find("Shutdown: a second stop signal (SIGTERM): the final save has ended\n") !=
                  std::string::npos, run > 0) << err;
  }
  // As another user, who cannot reopen the pipe that root made: one SIGTERM, or a shutdown call.
  if (!openToUser("65534", {serviceTmp()})) return;
  writeProgram("broxmondata", kQuickMonitorProgram);
  // The same launcher, run as user 65534.
  unread.argv = stdoutPipeLauncher(false, {SOLVARIUM_BINARY, "-solver", "brox"}, "65534");
  for (const bool call : {false, true}) {
    for (const std::string& key : keys) ::unlink(workFile(key).c_str());
    ::unlink(workFile("monitor.json").c_str());
    ServiceProcess& svc = start(unread);
    ASSERT_TRUE(svc.waitForKeyFiles(keys)) << svc.stderrText();
    client().tryExecute("aaS.terminate_solver run_001.dir");
    // Either a shutdown call or a single SIGTERM ends the service with a saved file.
    EXPECT_TRUE(call ? client().broxUnit()->shutdown() : ::kill(svc.pid(), SIGTERM) == 0);
    EXPECT_EQ(svc.waitForExit(seconds(20)), std::optional<int>(0)) << call;
    EXPECT_TRUE(fileExists(workFile("monitor.json"))) << svc.stderrText();
  }
}

TEST_F(BroxPlotsWillE2eTest, FinalSaveThatKeepsFailingIsRecorded) {
  writeFile(workFile("monitor.json"), "previous");
  // Every attempt fails at s1.res's plot output.
  fakes().setOutput("plotinfo", "./s1.res", "<Plots");
  // Clears earlier calls so that only the final save's attempts are counted.
  takeMonitorCalls();
  EXPECT_TRUE(client().broxUnit()->shutdown());
  // A final save that keeps failing ends the service with exit code 4 and leaves the previous file
  // as it was.
  EXPECT_EQ(service().waitForExit(seconds(20)), std::optional<int>(4));
  EXPECT_EQ(readFile(workFile("monitor.json")), "previous");
  EXPECT_EQ(readFile(workFile("aas_instant_error.txt")),
            "Unknown error:\nCannot create BROX monitor.json after 10 tries\n");
  int savedRuns = 0;
  for (const auto& call : takeMonitorCalls()) {
    // Each call naming -res ./s1.res is counted. Ten of them match the ten tries in the error
    // file, one per try.
    if (FakePrograms::argumentAfter(call, "-res") == "./s1.res") ++savedRuns;
  }
  EXPECT_EQ(savedRuns, 10);
  // Neither the work folder nor TMP keeps a temporary from the failed attempts.
  EXPECT_TRUE(workTempFiles().empty());
  expectTmpEmpty("the final saves");
}

}  // namespace
}  // namespace solvarium_test
