#include "platform/detached_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace solvarium {
namespace platform {

namespace {

// In the child: lets go of everything the fork copied but the memory.
void detach() {
  if (::close_range(0, ~0U, 0) != 0) {
    struct rlimit files;
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
    for (rlim_t fd = 0; fd < last && fd < 65536; ++fd) ::close(static_cast<int>(fd));
  }
  ::setsid();  // out of the group that a stop signal or a job control reaches
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

bool runDetached(void (*work)(void*), void* context) {
  // Blocked across the fork: no handler of this process runs in the child.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t child = ::_Fork();  // runs no fork handler: none may allocate here
  if (child == 0) {
    detach();
    work(context);
    ::_exit(0);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return child > 0;
}

}  // namespace platform
}  // namespace solvarium
