// A program of its own, as it replaces operator new: an allocation that fails during start-up
// under a lock of the end (the register's, the temporary folders', the logger's) ends the
// process with 1 and its line, never hangs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include <gtest/gtest.h>

#include "common/console_output.h"
#include "common/diagnostics.h"
#include "platform/end_register.h"
#include "platform/sanitized_build.h"
#include "platform/temp_dir.h"
#include "service/startup_memory.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

std::atomic<long> failIn{0};  // the allocation that fails, counted down; 0: none

}  // namespace

#if !SOLVARIUM_SANITIZED_BUILD  // the sanitizers' runtimes own operator new
// While failIn is positive, each call decrements it, and only the call that takes it from 1 to 0
// fails. With failIn at 3, the third allocation fails and later ones succeed, because the counter
// is then 0. A failure goes through the new-handler as the standard asks: without a handler it
// throws bad_alloc, and with one it calls the handler and retries. A size of 0 is raised to 1 so
// that malloc still returns a usable block.
void* operator new(std::size_t size) {
  for (;;) {
    if (failIn.load() <= 0 || failIn.fetch_sub(1) != 1) {
      if (void* block = std::malloc(size > 0 ? size : 1)) return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // the block came from malloc()
#endif
// Blocks come from malloc, so both deletes, the sized one included, hand them to free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
#endif

namespace {

TEST(FailingAllocationEnd, EndsWithCode1AndItsLineWhereverItFails) {
  // Under sanitizers the replacement operator new is compiled out, so the failure could not be
  // injected.
  if (solvarium::platform::kSanitizedBuild) GTEST_SKIP() << "operator new is the sanitizers'";
  const std::pair<const char*, std::function<void()>> places[] = {
      {"an end file", [] {
         const solvarium::platform::Making making;
         const solvarium::platform::EndFile file(AT_FDCWD, "an end file of a long name");
       }},
      {"a temporary folder", [] { const solvarium::platform::TempDir dir; }},
      {"diagnostic lines", [] {
         for (int i = 0; i < 40; ++i) solvarium::diagnostic("a line of the diagnostics: %d", i);
       }},
      {"repeated lines", [] {
         for (int i = 0; i < 60; ++i) {
           solvarium::repeatedDiagnostic("a repeated line " + std::to_string(i % 7 * 11));
         }
       }},
  };
  solvarium_test::TempDir sandbox;
  ::setenv("TMP", sandbox.path().c_str(), 1);
  const std::string err = sandbox.file("stderr.txt");
  for (const auto& place : places) {
    SCOPED_TRACE(place.first);
    long failing = 1;
    // Allocation 1, 2, and so on is made to fail in turn until a run where none failed (exit 77),
    // so each allocation of the step is failed once.
    for (;; ++failing) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 2);
        solvarium::keepConsoleDescriptors();
        solvarium::watchStartupMemory();
        solvarium::startDiagnostics();
        // Set after the start-up calls, so only the allocations of the place under test are
        // counted.
        failIn = failing;
        place.second();
        // _Exit skips atexit handlers and destructors, which keeps the code 77 apart from anything
        // the end would do.
        std::_Exit(77);  // no allocation failed
      }
      int status = 0;
      const auto ended = [&] { return ::waitpid(child, &status, WNOHANG) != 0; };
      using std::chrono::milliseconds;
      // The child gets 10 seconds, checked every 5 ms; a child still running is killed, counted as
      // a hang, and this place is left.
      if (!solvarium_test::waitUntil(ended, milliseconds(10000), milliseconds(5))) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "hangs when allocation " << failing << " fails";
        break;
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 77) break;
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << failing;
      const std::string text = solvarium_test::readFile(err);  // the lines before, then it
      // When the line is missing, find gives npos, min clamps it to the size, and the empty
      // remainder fails the comparison; the lines before it are allowed.
      EXPECT_EQ(text.substr(std::min(text.size(), text.find("Start-up failed"))),
                "Start-up failed: out of memory: raise the limit on address space (ulimit -v) "
                "or free memory\n") << failing;
      // Only the redirected stderr may remain: no end file or temporary folder outlives the failed
      // start.
      EXPECT_EQ(solvarium_test::listDirectory(sandbox.path()),
                std::vector<std::string>{"stderr.txt"}) << failing;
    }
    // A value above 1 shows that at least the first allocation of the place failed, so the place
    // did allocate.
    EXPECT_GT(failing, 1);  // some allocation failed
  }
}

}  // namespace
