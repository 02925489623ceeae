/*
 * Builds the process-wide description of the "talvo" solver kind once and returns it by reference.
 * It starts from the shared instant-kind defaults. It then sets question-exception twins, error
 * conversion, a kind-specific failure text, key files, watching of a process id read at start from
 * the environment, the command link, and servant creation.
 */
#include "solvers/talvo/talvo_kind.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "solvers/generic_twins.h"
#include "solvers/instant_kind.h"
#include "solvers/talvo/talvo_errors.h"
#include "solvers/talvo/talvo_servant.h"

namespace TALVO {

namespace {

using solvarium::KeyFile;
using solvarium::StartContext;
using solvarium::WatchRule;

// KORLEN_PELLIX_PID: unset, nothing is watched; a text that no process id
// leads is a process that is never alive.
solvarium::StartPid solverPid(const StartContext& context, const solvarium::KindSettings*) {
  // A default StartPid is kept unless the variable is present.
  solvarium::StartPid pid;
  const char* value = context.environment.get("KORLEN_PELLIX_PID");
  // Watching depends only on whether the variable is present, not on whether it parses.
  pid.watched = value != nullptr;
  if (value != nullptr) solvarium::platform::parsePid(value, &pid.pid);
  return pid;
}

solvarium::SolverKindRecord makeRecord() {
  using AAS_CORBA::Talvo::ITalvoExceptionHolder;
  solvarium::SolverKindRecord record =
      solvarium::instantKindRecord("talvo", "TalvoSolvarium", "korlen-talvo", "talvo_instant_aas");
  record.needsSessionManager = true;
  record.twins = solvarium::twin::rethrowQuestionTwins<
      AAS_CORBA::EInstantYesNoQuestion, AAS_CORBA::EInstantReadUnquotedString,
      AAS_CORBA::EInstantReadQGenericQuestion, AAS_CORBA::EInstantMenuGetQuestion,
      AAS_CORBA::EInstantTalvoGenericError>;
  // Failures are delegated to raiseTalvoError with the command and the text.
  record.failure = [](const char* command, const char* what) { raiseTalvoError(command, what); };
  record.usage =
      "    KORLEN_PELLIX_PID     the solver's process id, watched (unset: not watched)\n"
      "    TALVO_AAS_KEY_FILE    names the solver unit's key file: instant_<name> is written\n"
      "                          (default instant_aaS_TalvoId.txt)\n";
  record.texts.collaborativeFromSolver = true;
  record.texts.collaborativeScope = "Talvo Instant aaS";
  // Runs inside currentFailureText's handler. Only EInstantTalvoGenericError gives its errorInfo;
  // any other type escapes to the generic clauses there.
  record.failureText = []() -> std::string {
    try {
      throw;
    } catch (const AAS_CORBA::EInstantTalvoGenericError& e) {
      return e.errorInfo.in();
    }
  };
  record.keyFiles = [](const StartContext& context) {
    // For example, with TALVO_AAS_KEY_FILE unset the second file is instant_aaS_TalvoId.txt,
    // flagged and labelled.
    const std::string id = context.environment.valueOr("TALVO_AAS_KEY_FILE", "aaS_TalvoId.txt");
    return std::vector<KeyFile>{
        {"aaS_TalvoSolvarium.txt"},
        {solvarium::instantTwinName(id), true, "Instant ICoSolverUnit Talvo key"}};
  };
  WatchRule& watch = record.watch;
  // The process id comes from solverPid at start, not from a later hand-over.
  watch.source = WatchRule::PidSource::kAtStart;
  watch.pidAtStart = solverPid;
  // Steps are one minute long; the other watch fields keep WatchRule's defaults.
  watch.stepMs = 60 * 1000;
  watch.connect = solvarium::kindObjectLink<ITalvoExceptionHolder>(
      [](ITalvoExceptionHolder::_ptr_type holder, const char* command) {
        return holder->doInstantCommandToString(command);
      });
  // The start context and settings are ignored; the servant needs only the ORB.
  record.create = [](CORBA::ORB_ptr orb, const StartContext&, const solvarium::KindSettings*) {
    return std::unique_ptr<solvarium::SolverKind>(new CTalvoSolvarium(orb));
  };
  return record;
}

}  // namespace

const solvarium::SolverKindRecord& talvoKind() {
  // Built once, on the first call; every later call returns the same object.
  static const solvarium::SolverKindRecord record = makeRecord();
  return record;
}

}  // namespace TALVO
