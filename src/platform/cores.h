// The number of processors this process may run on.
#pragma once

// The processors in the process's affinity mask (what taskset, a cgroup's
// cpuset or a container allows), else the processors online; at least 1.
int usable_cores();
