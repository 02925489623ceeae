// The limits on a process's tasks (threads) that files tell: the kernel's
// (/proc/sys/kernel) and the pids cgroups' (pids.max), cgroup v1 or v2. Each
// call reads the files again; allocates. Any thread may call these.
#ifndef SOLVARIUM_PLATFORM_TASK_LIMIT_FILES_H_
#define SOLVARIUM_PLATFORM_TASK_LIMIT_FILES_H_

#include <string>

namespace solvarium {
namespace platform {

// The first number in the file at `path`; 0 for "max", none or garbage.
unsigned long limitInFile(const std::string& path);

// The smallest pids.max of this process's pids cgroups, from its own group up
// to its hierarchy's root: the v1 hierarchy with the "pids" controller and the
// v2 (unified) one, each where /proc/self/mountinfo has it mounted, the groups
// as /proc/self/cgroup names them. 0 when none is set.
unsigned long cgroupPidsMax();

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_TASK_LIMIT_FILES_H_
