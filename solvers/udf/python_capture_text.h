// The Python source of the UDF bridge's output captures
// (solvers/udf/python_bridge.h), which the bridge runs once in the main
// module when the interpreter has started. Made on first use and kept for
// the life of the process; any thread may ask for it.
#ifndef SOLVARIUM_SOLVERS_UDF_PYTHON_CAPTURE_TEXT_H_
#define SOLVARIUM_SOLVERS_UDF_PYTHON_CAPTURE_TEXT_H_

#include <string>

namespace AAS_UDF {

// The captures' class: an instance replaces sys.stdout or sys.stderr and
// gathers what the thread of the call in progress (set by claim(), until
// release()) writes to it: text() returns it, reset_value() empties it, and the
// property "value" reads or replaces it. Pieces are kept in a list (joined
// per 4096, so that many small writes stay compact) and joined once when
// read. Past kMaxCapturedCharacters the rest is dropped and a line saying
// so ends the text. Other threads' lines go to stray(), the service's
// stderr.
const std::string& captureText();

}  // namespace AAS_UDF

#endif  // SOLVARIUM_SOLVERS_UDF_PYTHON_CAPTURE_TEXT_H_
