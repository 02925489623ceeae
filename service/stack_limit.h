// The stack limit (ulimit -s, the soft RLIMIT_STACK) that start-up finds.
// The main thread runs start-up, the wait for the end and the final save on
// the stack that the limit bounds, beside the program's arguments and
// environment; in sanitizer builds every thread's stack is as large as the
// limit, and work that recurses (Python, the XML parser) runs in place on
// it. A limit that cannot hold that work ends start-up with kExitStartFailed
// and one line naming the limit and what to set. So does an address space
// without room for the large stack.
#ifndef SOLVARIUM_SERVICE_STACK_LIMIT_H_
#define SOLVARIUM_SERVICE_STACK_LIMIT_H_

namespace solvarium {

// Ends the process as above, or returns. Main thread, early in start-up,
// before any thread is made.
void checkStackLimit();

// Work that recurses (the XML parser, the embedded Python) runs on a large
// stack of its own (platform/thread_stacks.h), and every kind's commands and
// final save may need it: when none can be mapped (a small address-space
// limit), start-up ends with kExitStartFailed and the cause's line. Any
// time after reserveThreadStacks().
void checkLargeStack();

}  // namespace solvarium

#endif  // SOLVARIUM_SERVICE_STACK_LIMIT_H_
