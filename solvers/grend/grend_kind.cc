/*
 * Builds the process-wide description of the "grend" solver kind once and hands it out by
 * reference. makeRecord starts from the shared instant-kind defaults. It then fills the callbacks
 * the service calls later: error conversion, the key-file list, watching of a handed-over process
 * id, the command link and servant creation.
 */
#include "solvers/grend/grend_kind.h"

#include <memory>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "solvers/generic_twins.h"
#include "solvers/grend/grend_servant.h"
#include "solvers/instant_kind.h"

namespace GREND {

namespace {

using solvarium::KeyFile;
using solvarium::StartContext;
using solvarium::WatchRule;

// Key file written in the working directory and, when a monitor folder is set, copied into it.
const char kKeyFile[] = "aaS_GrendSolvarium.txt";

solvarium::SolverKindRecord makeRecord() {
  using AAS_CORBA::GRENDInstant::Solvers::ICoGrendUnit;
  solvarium::SolverKindRecord record =
      solvarium::instantKindRecord("grend", "GrendSolvarium", "korlen-grend", "grend_instant_aas");
  record.needsSessionManager = true;
  // The twins rethrow the two Korlen exception types.
  record.twins = solvarium::twin::rethrowErrorTwins<
      AAS_CORBA::GRENDInstant::Exceptions::EKorlenUnknown,
      AAS_CORBA::GRENDInstant::Exceptions::EKorlenInvalidArgument>;
  // Every failure is thrown as a grendError with an empty third argument.
  record.failure = [](const char* command, const char* what) {
    throw grendError(what, command, "");
  };
  record.usage =
      "    GREND_DASH_DIR_FOLDER the monitor folder (default: the working directory)\n"
      "    GREND_AAS_KEY_FILE    names the solver unit's key file: instant_<name> is written\n"
      "                          (default instant_aaS_GrendId.txt)\n";
  record.texts.collaborativeFromSolver = true;
  record.texts.collaborativeScope = "Grend Instant aaS";
  // The key also goes to the monitor folder, for the solver side.
  record.keyFiles = [](const StartContext& context) {
    const solvarium::Environment& environment = context.environment;
    // For example, with folder "d" and GREND_AAS_KEY_FILE unset, the list holds kKeyFile,
    // inDashFolder("d", kKeyFile) and the flagged instant_aaS_GrendId.txt.
    std::vector<KeyFile> files{{kKeyFile}};
    const std::string folder = dashFolderOf(environment);
    if (!folder.empty()) files.push_back({inDashFolder(folder, kKeyFile)});
    const std::string id = environment.valueOr("GREND_AAS_KEY_FILE", "aaS_GrendId.txt");
    files.push_back({solvarium::instantTwinName(id), true});
    return files;
  };
  // A round of 5 s; a tick every minute; gone when no pid has come in 100
  // minutes.
  WatchRule& watch = record.watch;
  watch.source = WatchRule::PidSource::kHandedOver;
  // 5000 ms times 1200 steps is 6,000,000 ms, which is 100 minutes per cycle. A tick every 12
  // steps is every 60 s.
  watch.stepMs = 5 * 1000;
  watch.cycleSteps = 1200;
  watch.tickEverySteps = 12;
  watch.sightings = 2;
  watch.connect = solvarium::kindObjectLink<ICoGrendUnit>(
      [](ICoGrendUnit::_ptr_type unit, const char* command) {
        return unit->executeCommandToString(command);
      });
  // The monitor folder receives a copy of the key file: what interrupted
  // writes left there goes first.
  record.create = [](CORBA::ORB_ptr orb, const StartContext& context,
                     const solvarium::KindSettings*) {
    // The servant is built before stale temporary files are cleared from the monitor folder.
    std::unique_ptr<solvarium::SolverKind> servant(new CGrendSolvarium(orb, context.environment));
    solvarium::removeStaleTemporaryFiles(inDashFolder(dashFolderOf(context.environment), "."));
    return servant;
  };
  return record;
}

}  // namespace

const solvarium::SolverKindRecord& grendKind() {
  // Built once, on the first call; every later call returns the same object.
  static const solvarium::SolverKindRecord record = makeRecord();
  return record;
}

}  // namespace GREND
