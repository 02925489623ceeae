// A process that outlives this one and holds nothing of it: for work that
// the end of the process hands over (what is left of its temporary folders)
// so as not to be held up by it.
#ifndef SOLVARIUM_PLATFORM_DETACHED_PROCESS_H_
#define SOLVARIUM_PLATFORM_DETACHED_PROCESS_H_

namespace solvarium {
namespace platform {

// Runs `work(context)` in a child forked without exec, then _exit(0). The
// child holds no descriptor of this process (0-2 included), leads a session
// of its own, and has every signal at its default action and none blocked;
// `work` sees this process's memory as it was at the fork, and may make only
// async-signal-safe calls (the forking process has threads). Nobody waits for
// the child: once this process has ended, whoever adopts it reaps it. Any
// thread; allocates nothing; false when no child could be made.
bool runDetached(void (*work)(void*), void* context);

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_DETACHED_PROCESS_H_
