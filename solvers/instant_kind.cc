/*
 * Holds helpers shared by the instant solver kinds: a default kind record, naming of key-file
 * twins, and turning the exception in flight into text. It also runs the final save, which reports
 * failures to a diagnostic line and to an error file, and counts auto-save ticks. saveWithReport
 * relies on memberReport and currentFailureText to describe whatever the kind's run throws.
 */
#include "solvers/instant_kind.h"

#include <exception>

#include "KORLEN_AAS_v1_0_0.hh"
#include "common/diagnostics.h"
#include "idl/exception_members.h"
#include "service/service_log.h"

namespace solvarium {

namespace {

namespace GE = KORLEN_AAS_v1_0_0::Exceptions;

// The overloads are chosen by each member's type as visitMembers passes it; a null string prints
// as "<>".
std::string field(const char* name, const char* value) {
  return std::string(name) + ": <" + (value != nullptr ? value : "") + ">\n";
}

std::string field(const char* name, long value) {
  return std::string(name) + ": <" + std::to_string(value) + ">\n";
}

// The report of a failed final save: a header naming the exception, then
// every member as "name: <value>".
template <class E>
std::string memberReport(const char* what, const E& e) {
  // For example, what "X" gives "\n\nX caught executing solver will\n\n", followed by one "name:
  // <value>" line per member.
  std::string text = std::string("\n\n") + what + " caught executing solver will\n\n";
  exception_members::visitMembers(
      e, [&text](const char* name, auto value) { text += field(name, value); });
  return text;
}

// "text: more", or "text" alone when `more` is empty.
std::string withMore(const char* text, const char* more) {
  // `more` is dereferenced, so it must not be null. For example, ("bad", "") gives "bad" and
  // ("bad", "x") gives "bad: x".
  return std::string(text) + (*more != '\0' ? std::string(": ") + more : std::string());
}

}  // namespace

// Must run inside a catch handler, because the bare throw rethrows the exception being handled. If
// the kind's failureText rethrows a type it does not catch, that exception lands in the clauses
// below.
std::string currentFailureText(const SolverKindRecord* kind, const char* unknown) {
  try {
    if (kind != nullptr && kind->failureText != nullptr) return kind->failureText();
    throw;
  } catch (const CORBA::Exception& e) {
    return e._name();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return unknown;
  }
}

SolverKindRecord instantKindRecord(const std::string& solverOption, const std::string& serverName,
                                   const std::string& solverId, const std::string& languageId) {
  SolverKindRecord record;
  // The same name serves as option, program marker and server name, so kinds differ only in what
  // callers override afterwards.
  record.solverOptions = {solverOption};
  record.programMarker = serverName;
  record.serverName = serverName;
  record.finalSaveFile = "monitor.json";
  KindTexts& texts = record.texts;
  texts.solverId = solverId;
  texts.accessType = "instant";
  texts.scriptingLanguageId = languageId;
  // Every kind answers all three.
  texts.ownerIorCommands = {"aaS_internal.get_brox_exception_holder_ior",
                            "aaS_internal.get_grend_exception_holder_ior",
                            "aaS_internal.get_talvo_exception_holder_ior"};
  // Kept texts, the same for every kind: clients may match them.
  texts.fileSystemScope = "GREND Instant";  // the scope of every file-system error
  texts.solverFilesNotSupported = "Method is not supported in current GREND version";
  return record;
}

std::string instantTwinName(const std::string& name) {
  const std::string::size_type separator = name.find_last_of("\\/");
  // For example, "a.txt" gives "instant_a.txt", "keys/id.txt" gives "keys/instant_id.txt", and
  // "C:\\k\\a.txt" gives "C:\\k\\instant_a.txt".
  if (separator == std::string::npos) return "instant_" + name;
  return name.substr(0, separator + 1) + "instant_" + name.substr(separator + 1);
}

bool saveWithReport(SolverKind* kind, const char* command) {
  // This header stays when the exception is of neither known type.
  std::string report = "\n\nUnknown error executing solver will\n\n";
  std::string cause;
  try {
    // The answer is discarded; only whether run throws matters.
    CORBA::String_var answer = kind->run(command);
    return true;
  } catch (const GE::EUnknown& e) {
    report = memberReport("KORLEN_AAS_v1_0_0::Exceptions::EUnknown", e);
    cause = withMore(e.description.in(), e.moreInfo.in());
  } catch (const GE::EScriptGenericError& e) {
    report = memberReport("KORLEN_AAS_v1_0_0::Exceptions::EScriptGenericError", e);
    cause = withMore(e.errorInfo.in(), e.commandOutput.in());
  } catch (...) {
    // Unrecognised exceptions are described with the default unknown text and no kind.
    cause = currentFailureText();
  }
  solvarium::diagnostic("Final save failed: %s\n", cause.c_str());
  // The report is appended to the error file, while the cause goes to the diagnostic line.
  appendText("instant_aas.error", report);
  return false;
}

void tickAutoSave(int32_t* minutes, int32_t period, const std::function<void()>& save,
                  const std::function<void()>& report) {
  // For example, with period 5, calls 1 to 4 return and call 5 resets to 0 and saves. The count is
  // reset before saving, so a throwing save still restarts it.
  if (++*minutes < period) return;
  *minutes = 0;
  try {
    save();
  } catch (...) {
    report();
  }
}

}  // namespace solvarium
