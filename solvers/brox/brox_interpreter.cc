// The Brox command interpreter: its table, the commands it answers itself
// and the text helpers of the run listings.
#include "solvers/brox/brox_interpreter.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "AAS_CORBA.hh"
#include "common/command_table.h"
#include "common/command_tokenizer.h"
#include "common/kind_rules.h"
#include "service/service_log.h"
#include "solvers/brox/brox_run_status.h"
#include "solvers/brox/brox_storage_commands.h"
#include "solvers/instant_kind.h"

namespace BROX {

namespace Ex = AAS_CORBA::BROXInstant::Exceptions;

namespace {

// Writes one line per run. A run without multiConfig gives its bare key and is never dropped by
// the session filter. Any other run gives key/configuration for each of its configurations, and
// only when no session is given or the record's name equals it. E.g. key "case1" with
// configurations "a" and "b" gives "case1/a\ncase1/b\n".
void appendRun(const std::string& key, const StatusRecord& record, const std::string* session,
               std::string* text) {
  if (!record.multiConfig) {
    *text += key + "\n";
    return;
  }
  if (session != nullptr && record.name != *session) return;
  for (const auto& configuration : record.configurations) {
    *text += key + "/" + configuration.first + "\n";
  }
}

}  // namespace

// Copies the listing line by line, keeping each line's newline, and drops "./" only at the very
// start of a line. A last line without a newline is kept as it is, and an empty listing gives an
// empty string. E.g. "./a\nb/./c" gives "a\nb/./c".
std::string stripLeadingDotSlash(const std::string& listing) {
  std::string text;
  text.reserve(listing.size());
  std::size_t lineStart = 0;
  while (lineStart < listing.size()) {
    std::size_t lineEnd = listing.find('\n', lineStart);
    lineEnd = lineEnd == std::string::npos ? listing.size() : lineEnd + 1;
    std::size_t from = lineStart;
    if (listing.compare(lineStart, 2, "./") == 0) from += 2;
    text.append(listing, from, lineEnd - from);
    lineStart = lineEnd;
  }
  return text;
}

// Runs come in the map's own order; a null session lists every run.
std::string runListText(const BroxStatusReader::ResultMap& results, const std::string* session) {
  std::string text;
  for (const auto& run : results) appendRun(run.first, run.second, session, &text);
  return text;
}

// Lists only runs not completed, with no session filter. runList returns this text as it is, so
// here keys keep any leading "./".
std::string activeRunListText(const BroxStatusReader::ResultMap& results) {
  std::string text;
  for (const auto& run : results) {
    if (!run.second.completed) appendRun(run.first, run.second, nullptr, &text);
  }
  return text;
}

// The will_ object is passed by reference to the monitors, so the commands of both act on the
// interpreter's own will.
BroxInterpreter::BroxInterpreter(Hooks hooks, const char* binDir)
    : hooks_(std::move(hooks)), monitors_(will_, binDir) {}

// A table row. run() matches name against the first token through findCommand. A non-null direct
// takes precedence and returns the CORBA string itself, which is why direct rows leave answer
// null. Otherwise answer returns a std::string that run() copies with string_dup. kind, kListed by
// default, is read by the command_table helpers.
struct BroxInterpreter::Command {
  const char* name;
  std::string (BroxInterpreter::*answer)(const Call&);
  solvarium::RowKind kind = solvarium::RowKind::kListed;
  // Large answers are written once, straight into the answer's string.
  char* (BroxInterpreter::*direct)(const Call&) = nullptr;
};

// Adapts a BroxMonitors member taking (result, tokens, commandText) into a table answer, so
// several rows share one member. E.g. the all, active and saved variable-name rows all reach
// listVariableNames with the full token list.
template <BroxInterpreter::Operation kOperation>
std::string BroxInterpreter::monitorAnswer(const Call& call) {
  std::string result;
  (monitors_.*kOperation)(result, call.tokens, call.command);
  return result;
}

// Same for a free listing function; its output has a leading "./" removed from each line.
template <BroxInterpreter::Listing kListing>
std::string BroxInterpreter::listingAnswer(const Call& call) {
  std::string result;
  kListing(result, call.tokens, call.command);
  return stripLeadingDotSlash(result);
}

// Only the full list filters, and only with exactly three tokens whose second is "mdef-session".
// E.g. "aaS.list_all_brox_storages mdef-session s1" lists the multi-config runs named s1 plus
// every run without multiConfig. The handle keeps the status loaded while results is read.
template <bool kActiveOnly>
std::string BroxInterpreter::runList(const Call& call) {
  const Tokens& tokens = call.tokens;
  const bool filtered = !kActiveOnly && tokens.size() == 3 && tokens[1] == "mdef-session";
  BroxStatusHandle handle;
  loadBroxStatusOrRaise(&handle, monitors_.binDir(), call.command);
  const BroxStatusReader::ResultMap& results = handle.reader->results;
  if (kActiveOnly) return activeRunListText(results);
  return stripLeadingDotSlash(runListText(results, filtered ? &tokens[2] : nullptr));
}

namespace {
using I = BroxInterpreter;
using M = BroxMonitors;
using solvarium::RowKind;
}  // namespace

// In the order tested; the first match decides.
const BroxInterpreter::Command BroxInterpreter::kCommands[] = {
    {"aaS.get_storage_status", nullptr, RowKind::kListed, &I::storageStatus},
    {"aaS.list_monitors_with_persisted_data", nullptr, RowKind::kListed, &I::persistedData},
    {"aaS.list_saved_monitors_with_persisted_data", nullptr, RowKind::kListed,
     &I::persistedData},
    {"aaS.getenv", &I::getenvCommand},
    {"aaS.get_status", &I::statusCommand},
    {"aaS.terminate_solver", &I::monitorAnswer<&M::terminateSolver>},
    {"aaS.terminate", &I::monitorAnswer<&M::terminateAllSolvers>},
    {"aaS.list_brox_directories", &I::listingAnswer<listDirectories>},
    {"aaS.list_brox_def_files", &I::listingAnswer<listDefFiles>},
    {"aaS.list_brox_res_files", &I::listingAnswer<listResFiles>},
    {"aaS.list_all_brox_storages", &I::runList<false>},
    {"aaS.list_all_active_brox_storages", &I::runList<true>},
    {"aaS.list_brox_out_files", &I::listingAnswer<listOutFiles>},
    {"aaS.set", &I::setCommand},
    {"aaS.get", &I::getCommand},
    {"aaS.list_all_variable_names", &I::monitorAnswer<&M::listVariableNames>},
    {"aaS.list_active_variable_names", &I::monitorAnswer<&M::listVariableNames>},
    {"aaS.list_saved_variable_names", &I::monitorAnswer<&M::listVariableNames>},
    {"aaS.list_report_plots", &I::reportPlotCommand},
    {"aaS.list_saved_report_plots", &I::reportPlotCommand},
    {"aaS.list_report_plots_with_persisted_data", &I::reportPlotCommand},
    {"aaS.amend_report_plots_will", &I::reportPlotCommand},
    {"aaS.list_saved_report_plots_with_persisted_data", &I::reportPlotCommand},
    {"aaS.list_monitors", &I::monitorAnswer<&M::listMonitors>},
    {"aaS.list_saved_monitors", &I::monitorAnswer<&M::listMonitors>},
    {"aaS.list_monitors_last_values", &I::monitorAnswer<&M::listMonitorsLastValues>},
    {"aaS.list_saved_monitors_last_values", &I::monitorAnswer<&M::listMonitorsLastValues>},
    {solvarium::kTickCommand, &I::tickCommand, RowKind::kUnlisted},
    {"aaS.set_auto_save_period_json_monitors", &I::autoSavePeriodCommand},
    {"aaS.retrieve_will_metadata", &I::retrieveWillMetadataCommand},
    {"aaS.save_report_plots_with_persisted_data", &I::saveReportPlotsCommand},
    {"aaS.retrieve_will", &I::retrieveWillCommand},
    {"aaS.suggest", &I::suggestCommand},
    {solvarium::kImplementsPrefix, &I::implementsCommand, RowKind::kPrefix},
};

// Built from the table on the first call; later calls return the same set.
const std::set<std::string>& BroxInterpreter::commandNames() {
  static const std::set<std::string> names = solvarium::listedCommands(kCommands);
  return names;
}

// beforeCommand runs first on every call, even one that then fails to tokenize; a null command is
// handled as empty text. A tokenizer error becomes EKorlenInvalidArgument with the clamped error
// position. No tokens at all gives EKorlenUnknown, and an unmatched first token a script error.
// The caller owns the returned CORBA string.
char* BroxInterpreter::run(const char* command) {
  hooks_.beforeCommand();
  const std::string text = command != nullptr ? command : "";
  Tokens tokens;
  solvarium::TokenizeError error;
  if (!solvarium::tokenizeCommand(text, &tokens, &error)) {
    throw Ex::EKorlenInvalidArgument(1, error.message.c_str(), "Instant BROX aaS",
                                     "ICoScriptingUnit", "executeCommandToString",
                                     ("Command:\n" + text).c_str(),
                                     solvarium::clampPosition(error.position));
  }
  if (tokens.empty()) {
    throw Ex::EKorlenUnknown(1, "Empty instant aaS command", "", "", "", "");
  }
  const Command* row = solvarium::findCommand(kCommands, tokens[0]);
  if (row == nullptr) raiseScriptError(text, "Unknown instant aaS command");
  const Call call{text, tokens};
  // A direct row builds its own CORBA string, so its answer is never called.
  if (row->direct != nullptr) return (this->*row->direct)(call);
  return CORBA::string_dup((this->*row->answer)(call).c_str());
}

// Sizes the JSON first, then allocates exactly that many characters (string_alloc adds room for
// the terminator) and writes into it. The writer returns the end pointer, where the terminator
// goes.
char* BroxInterpreter::storageStatus(const Call&) {
  BroxStatusHandle handle;
  loadBroxStatusOrRaise(&handle, monitors_.binDir(), "aaS.get_storage_status");
  const std::size_t size = statusListJsonSize(handle.reader->results, 0);
  // The size must fit the CORBA::ULong that string_alloc takes; 0xFFFFFFFF and above raise
  // length_error instead of allocating.
  if (size >= 0xFFFFFFFFu) throw std::length_error("Run status answer too large");
  CORBA::String_var answer = CORBA::string_alloc(static_cast<CORBA::ULong>(size));
  *writeStatusListJson(handle.reader->results, 0, answer.inout()) = '\0';
  return answer._retn();
}

char* BroxInterpreter::persistedData(const Call& call) {
  return monitors_.persistedDataAnswer(call.tokens, call.command);
}

// Exactly one name is accepted: none asks a question, more than one is a script error naming the
// first extra token. A missing variable and one set to empty text both raise EKorlenUnknown, with
// 1 for missing and 2 for empty as the first argument.
std::string BroxInterpreter::getenvCommand(const Call& call) {
  const Tokens& tokens = call.tokens;
  if (tokens.size() == 1) raiseQuestion("Please provide name of environment variable", "");
  if (tokens.size() > 2) raiseScriptError(call.command, "Invalid command[" + tokens[2] + "]");
  const std::string& variable = tokens[1];
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') {
    throw Ex::EKorlenUnknown(value == nullptr ? 1 : 2, "Environment variable does not exist!",
                             "BROX Instant aaS", "ICoBROXUnit",
                             "executeCommandToString('aaS.get_env')", variable.c_str());
  }
  return value;
}

std::string BroxInterpreter::statusCommand(const Call&) { return hooks_.stateFlagsText(); }

// The listing is built first. will_.file() then runs for the amend command, or for any of these
// commands while implicit amends are on.
std::string BroxInterpreter::reportPlotCommand(const Call& call) {
  std::string result;
  monitors_.listReportPlots(result, call.tokens, call.command);
  if (call.tokens[0] == "aaS.amend_report_plots_will" || will_.implicitAmends()) will_.file();
  return result;
}

// Accepts only "aaS.set implicit_will_amends on" or "off". Setting the current value changes
// nothing and says so.
std::string BroxInterpreter::setCommand(const Call& call) {
  const Tokens& tokens = call.tokens;
  if (tokens.size() != 3 || tokens[1] != "implicit_will_amends" ||
      (tokens[2] != "on" && tokens[2] != "off")) {
    raiseScriptError(call.command, "Invalid command[" + call.command + "]");
  }
  const bool on = tokens[2] == "on";
  if (will_.implicitAmends() == on) {
    return on ? "<implicit_will_amends> is already on" : "<implicit_will_amends> is already off";
  }
  will_.setImplicitAmends(on);
  return on ? "<implicit_will_amends> turned on." : "<implicit_will_amends> turned off.";
}

// Only "aaS.get implicit_will_amends" is accepted; the answer is "on" or "off".
std::string BroxInterpreter::getCommand(const Call& call) {
  if (call.tokens.size() != 2 || call.tokens[1] != "implicit_will_amends") {
    raiseScriptError(call.command, "Invalid command[" + call.command + "]");
  }
  return will_.implicitAmends() ? "on" : "off";
}

std::string BroxInterpreter::retrieveWillCommand(const Call& call) {
  std::string result;
  will_.retrieve(result, call.tokens, call.command);
  return result;
}

// The period is kept in autoSavePeriodMinutes_, which tickCommand reads. Script errors carry the
// full command text through the lambda.
std::string BroxInterpreter::autoSavePeriodCommand(const Call& call) {
  return solvarium::autoSavePeriodCommand(
      call.tokens, &autoSavePeriodMinutes_, 0, raiseQuestion,
      [&call](const std::string& text) { raiseScriptError(call.command, text); });
}

// Passes tickMinutes_ and the period to tickAutoSave. Its save step goes through run() itself, so
// beforeCommand runs again for the save.
std::string BroxInterpreter::tickCommand(const Call&) {
  // A failing save is reported on stdout: the previous file stays as it was.
  solvarium::tickAutoSave(
      &tickMinutes_, autoSavePeriodMinutes_,
      [this] {
        // The String_var frees the returned answer when the lambda ends; only the exception, if
        // any, matters here.
        CORBA::String_var answer = run("aaS.save_report_plots_with_persisted_data monitor.json");
      },
      [] {
        solvarium::printText("Auto-save of monitor.json failed: " + currentFailureText() + "\n");
      });
  return std::string();
}

// Any parameter is a script error; the answer is built from the same names as commandNames().
std::string BroxInterpreter::suggestCommand(const Call& call) {
  if (call.tokens.size() > 1) {
    raiseScriptError(call.command, "Error: 'aaS_suggest.' commands do not have parameters.\n");
  }
  return solvarium::suggestText(commandNames());
}

// Same rule as suggestCommand; the first token is passed along, so the answer can depend on what
// follows the prefix.
std::string BroxInterpreter::implementsCommand(const Call& call) {
  if (call.tokens.size() > 1) {
    raiseScriptError(call.command, "Error: 'aaS.implements.' commands do not have parameters.\n");
  }
  return solvarium::implementsAnswer(commandNames(), call.tokens[0]);
}

}  // namespace BROX
