// Entry of Solvarium: "--help" and "--version" anywhere among the arguments,
// else the kinds built into the program, then the service.
#include <cstdio>
#include <cstring>

#include "service/process_exit.h"
#include "service/run_service.h"
#include "service/solver_kind.h"
#include "solvers/solver_kinds.h"

namespace {

// The text ends with the heading of the kinds' list, which --help completes with
// solverKindsUsage(); SOLVARIUM_DOCDIR must expand to a string literal for the adjacent pieces to
// join.
const char kUsage[] =
    "Usage: Solvarium [-solver <kind>] [-h <host>] [-p <port>] [the kind's options]\n"
    "       Solvarium --help | --version\n"
    "\n"
    "Serves one running solver to remote clients over CORBA (IIOP), from the solver's\n"
    "working directory, until a shutdown call (not the UDF kind), a stop signal\n"
    "(SIGTERM, SIGINT, SIGHUP, SIGXCPU), or the watcher finds the solver's process gone.\n"
    "\n"
    "  -solver <kind>  one of the kinds below; only the first counts. Without it,\n"
    "                  the program name chooses: the first kind below whose\n"
    "                  program name it contains.\n"
    "  -h <host>       listen host, also -h<host> (default: AAS_HOST, else all interfaces)\n"
    "  -p <port>       listen port, also -p<port> (default: AAS_PORTS, else any free port)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Documentation (installed by cmake --install):\n"
    "  " SOLVARIUM_DOCDIR "/README.md\n"
    "  " SOLVARIUM_DOCDIR "/docs (the reference)\n"
    "  " SOLVARIUM_DOCDIR "/examples/udf (a UDF example)\n"
    "\n"
    "Each kind (-solver value, program name), its options and environment:\n";

}  // namespace

int main(int argc, char** argv) {
  // Kinds are registered before the arguments are scanned, since --help lists them.
  solvarium::registerSolverKinds();
  // Every argument is checked, so whichever of "--help" and "--version" comes first wins, wherever
  // it stands; "-h" is the host option, not help.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs((kUsage + solvarium::solverKindsUsage()).c_str(), stdout);
      return solvarium::kExitNormal;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Solvarium %s\n", SOLVARIUM_VERSION);
      return solvarium::kExitNormal;
    }
  }
  // With neither flag present, runService gets the unchanged argument list, and its result becomes
  // the exit status.
  return solvarium::runService(argc, argv);
}
