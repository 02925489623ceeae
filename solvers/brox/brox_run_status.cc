/*
 * Queries a run-status library that is loaded at run time, and renders the per-run results it
 * returns as JSON. The first query binds two functions from the library under binDir. A failed
 * binding is stored in bindingFailure, and every later query reports it without retrying until
 * TEST_resetQuennetBinding clears the state. loadBroxStatus fills a handle with the library's
 * status object and a result code, and takes any message from a fixed-size buffer.
 * releaseBroxStatus, also run by the handle's destructor, gives the object back. The JSON comes
 * from one template pair fed first a counting sink and then a writing sink, so the size computed
 * first is the number of bytes written second.
 */
#include "solvers/brox/brox_run_status.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"
#include "common/json_text.h"
#include "platform/dynamic_library.h"
#include "platform/end_register.h"
#include "platform/platform_names.h"
#include "solvers/brox/brox_monitors.h"
#include "solvers/brox/brox_errors.h"

namespace BROX {

namespace {

// Length of the message buffer given to both library calls; after a query its last byte is forced
// to zero, so the text read back always ends inside it.
constexpr int32_t kMessageBufferLength = 256;

// Binding state, one per process.
GetBroxStatusFn getBroxStatusFn = nullptr;
// Both pointers are stored together only after both symbols were found, and are cleared together,
// so they are either both null or both bound.
ReleaseBroxStatusFn releaseBroxStatusFn = nullptr;
std::string bindingFailure;  // the message of a failed binding, which is final

// Error number and text, then the environment and directory of diagnosticText.
std::string diagnostics(int errorNumber, const std::string& errorMessage) {
  // For example, errno 2 with message "No such file" yields "\nerrno:\n2\n\nerror message:\nNo
  // such file\n", to which diagnosticText adds its part.
  return BroxMonitors::diagnosticText("\nerrno:\n" + std::to_string(errorNumber) + "\n" +
                                      "\nerror message:\n" + errorMessage + "\n");
}

// Loads the library and binds both functions; false (with bindingFailure
// set, which makes the failure final) when that is not possible.
bool bindQuennet(const std::string& binDir) {
  const auto fail = [](const std::string& text) {
    bindingFailure = text;
    return false;
  };
  const std::string path = quennetLibraryPath(binDir);
  struct stat status;
  // Checking with stat first gives a missing file its own message and the errno of stat, separate
  // from a file that exists but fails to load.
  if (::stat(path.c_str(), &status) != 0) {
    const int errorNumber = errno;
    return fail("Error:" + path + " file is missing!" +
                diagnostics(errorNumber, std::strerror(errorNumber)));
  }
  // Cleared so that an errno read after a failed open reflects the open and not an earlier call.
  errno = 0;
  std::string loadError;
  void* library = solvarium::platform::openLibrary(path, false, &loadError);
  if (library == nullptr) {
    const int errorNumber = errno;
    return fail("Error:Loading of " + path + " failed!\n" + diagnostics(errorNumber, loadError));
  }
  const char* const names[] = {QUENNET_GET_STATUS_SYMBOL, QUENNET_RELEASE_STATUS_SYMBOL};
  void* symbols[2];
  // Both symbols must resolve. At the first missing one the library is closed and neither pointer
  // is stored, so no half-bound state exists.
  for (int i = 0; i < 2; ++i) {
    std::string symbolError;
    symbols[i] = solvarium::platform::findSymbol(library, names[i], &symbolError);
    if (symbols[i] == nullptr) {
      solvarium::platform::closeLibrary(library);
      return fail("Error:Loading of " + path + "::" + names[i] + " failed!");
    }
  }
  getBroxStatusFn = reinterpret_cast<GetBroxStatusFn>(symbols[0]);
  releaseBroxStatusFn = reinterpret_cast<ReleaseBroxStatusFn>(symbols[1]);
  return true;
}

// A negative indent yields no tabs instead of being converted to a huge unsigned count; for
// example, -1 gives "" and 2 gives "\t\t".
std::string tabsOf(int indent) {
  return std::string(static_cast<std::size_t>(indent > 0 ? indent : 0), '\t');
}

// Sinks of the status JSON writer: one counts the bytes, the other writes
// them into a buffer of that size, so that the answer is built in one place.
class CountingSink {
 public:
  void put(std::string_view bytes) { size_ += bytes.size(); }
  // The escaped size from jsonQuotedSize must equal what writeJsonQuoted emits, or the two passes
  // would disagree on the length.
  void quoted(std::string_view value) { size_ += solvarium::jsonQuotedSize(value); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// Writes with no bounds check, so the caller must supply at least the size the counting pass
// reported.
class WritingSink {
 public:
  explicit WritingSink(char* out) : out_(out) {}
  void put(std::string_view bytes) {
    std::memcpy(out_, bytes.data(), bytes.size());
    out_ += bytes.size();
  }
  void quoted(std::string_view value) { out_ = solvarium::writeJsonQuoted(out_, value); }
  char* end() const { return out_; }

 private:
  char* out_;
};

// One run's object; `tabs` is its indentation.
template <typename Sink>
void putStatusEntry(const StatusRecord& record, std::string_view tabs, Sink* sink) {
  // Every line starts with the run's tabs. Fields after Name begin with "\t,", so the comma leads
  // the line.
  sink->put(tabs);
  sink->put("{\n");
  sink->put(tabs);
  sink->put("\t\"Name\":");
  sink->quoted(record.name);
  sink->put("\n");
  sink->put(tabs);
  sink->put(record.completed ? "\t,\"Completed\":true\n" : "\t,\"Completed\":false\n");
  // ExitReason is written only for completed runs.
  if (record.completed) {
    sink->put(tabs);
    sink->put("\t,\"ExitReason\":");
    sink->quoted(record.exitReason);
    sink->put("\n");
  }
  // Only the first member of each configuration (its key) is written, and all of them go on one
  // comma-separated line.
  if (record.multiConfig) {
    sink->put(tabs);
    sink->put("\t,\"MultiConfig\":[");
    bool first = true;
    for (const auto& configuration : record.configurations) {
      if (!first) sink->put(",");
      first = false;
      sink->quoted(configuration.first);
    }
    sink->put("]\n");
  }
  sink->put(tabs);
  sink->put("}\n");
}

// Runs appear in the map's iteration order. Each run after the first is preceded by a line holding
// "\t,".
template <typename Sink>
void putStatusList(const BroxStatusReader::ResultMap& results, int indent, Sink* sink) {
  const std::string tabs = tabsOf(indent);
  const std::string entryTabs = tabsOf(indent + 1);
  sink->put(tabs);
  sink->put("{\n");
  bool first = true;
  for (const auto& run : results) {
    if (!first) {
      sink->put(tabs);
      sink->put("\t,\n");
    }
    first = false;
    std::string_view key = run.first;
    // For example, key "./caseA" is written as "caseA". A key such as "." compares unequal to "./"
    // and stays as it is.
    if (key.compare(0, 2, "./") == 0) key.remove_prefix(2);
    sink->put(tabs);
    sink->put("\t");
    sink->quoted(key);
    sink->put(":\n");
    sink->put(tabs);
    // The entry's first line already carries `tabs`, so with indent 1 its opening brace gets three
    // tabs (one here plus two from entryTabs), while its inner lines get entryTabs plus one.
    putStatusEntry(run.second, entryTabs, sink);
    sink->put("\n");
  }
  sink->put(tabs);
  sink->put("}\n");
}

}  // namespace

// releaseBroxStatus returns at once when reader is null, so destroying a handle whose query failed
// does nothing.
BroxStatusHandle::~BroxStatusHandle() { releaseBroxStatus(this); }

// For example, binDir "/opt/b" yields "/opt/b/<platform dir>/<library file>".
std::string quennetLibraryPath(const std::string& binDir) {
  std::string path = binDir + "/";
  path += solvarium::platform::kPlatformDir;
  path += "/";
  path += solvarium::platform::kQuennetLibrary;
  return path;
}

// Cleared first, so every failure path leaves nothing for a release to give back.
void loadBroxStatus(BroxStatusHandle* handle, const std::string& binDir) {
  handle->reader = nullptr;
  // A stored failure short-circuits before any binding attempt. Binding is tried only while a
  // pointer is still null.
  if (!bindingFailure.empty() ||
      ((getBroxStatusFn == nullptr || releaseBroxStatusFn == nullptr) && !bindQuennet(binDir))) {
    handle->result = 1;
    handle->errorText = bindingFailure;
    return;
  }
  // The library writes into our buffer through the pointer; the storage stays ours.
  std::vector<char> storage(kMessageBufferLength, '\0');
  char* buffer = storage.data();
  // Starts as a failure, so a query skipped because the end has begun reports 1 with the
  // still-empty buffer, which gives an empty errorText.
  int32_t result = 1;
  // Each lock file of the library is made as an end file (quennet_host.cc).
  bool allowed;
  {
    // The Making ends at the closing brace, before the library call; only its allowed() answer is
    // used.
    const solvarium::platform::Making making;
    allowed = making.allowed();
  }
  try {
    if (allowed) result = getBroxStatusFn(".", &handle->reader, &buffer, kMessageBufferLength);
  } catch (...) {
    solvarium::diagnostic("get_BroxStatus failed: %s\n", currentFailureText().c_str());
    result = 1;
    // The message is replaced with fixed text. Copying at most length-1 bytes keeps the last byte
    // for the terminator.
    std::strncpy(storage.data(), "Unknown exception caught:\n", kMessageBufferLength - 1);
  }
  storage[kMessageBufferLength - 1] = '\0';
  if (result == 0 && handle->reader == nullptr) {
    // A success without a status object would leave nothing to read.
    result = 1;
    std::strncpy(storage.data(), "Run status library returned no status",
                 kMessageBufferLength - 1);
  }
  handle->result = result;
  // errorText stays empty on success. Both 1 and -1 pass through unchanged, so statusFailureText
  // can add its note for -1.
  handle->errorText = result != 0 ? std::string(storage.data()) : std::string();
}

// The reader is set to null whatever the outcome, so a second call, such as the destructor after
// an explicit release, does nothing.
void releaseBroxStatus(BroxStatusHandle* handle) {
  if (handle->reader == nullptr) return;
  if (releaseBroxStatusFn == nullptr) {  // cannot happen once a reader exists
    handle->reader = nullptr;
    return;
  }
  // The library's release message goes into this buffer and is never read.
  std::vector<char> storage(kMessageBufferLength, '\0');
  char* buffer = storage.data();
  try {
    releaseBroxStatusFn(&handle->reader, &buffer, kMessageBufferLength);
  } catch (...) {
    solvarium::diagnostic("release_BroxStatus failed: %s\n", currentFailureText().c_str());
  }
  handle->reader = nullptr;
}

std::string statusFailureText(const BroxStatusHandle& handle) {
  std::string text = handle.errorText;
  // Only -1 gets the note; a result of 1 returns errorText alone.
  if (handle.result == -1) text += "\nTruncated message\n";
  return text;
}

void loadBroxStatusOrRaise(BroxStatusHandle* handle, const std::string& binDir,
                           const std::string& command) {
  loadBroxStatus(handle, binDir);
  // Any nonzero result, 1 or -1, is passed to raiseScriptError with the full failure text.
  if (handle->result != 0) raiseScriptError(command, statusFailureText(*handle));
}

std::size_t statusListJsonSize(const BroxStatusReader::ResultMap& results, int indent) {
  CountingSink counter;
  putStatusList(results, indent, &counter);
  return counter.size();
}

char* writeStatusListJson(const BroxStatusReader::ResultMap& results, int indent, char* out) {
  WritingSink writer(out);
  putStatusList(results, indent, &writer);
  return writer.end();
}

// Grows the string by the counted size and then writes in place from the old end. The two passes
// must emit the same bytes for the new tail to be filled exactly.
void writeStatusListJson(const BroxStatusReader::ResultMap& results, int indent,
                         std::string* text) {
  const std::size_t start = text->size();
  text->resize(start + statusListJsonSize(results, indent));
  writeStatusListJson(results, indent, &(*text)[start]);
}

// Clears both pointers and the stored failure, so the next query binds again from binDir.
void TEST_resetQuennetBinding() {
  getBroxStatusFn = nullptr;
  releaseBroxStatusFn = nullptr;
  bindingFailure.clear();
}

}  // namespace BROX
