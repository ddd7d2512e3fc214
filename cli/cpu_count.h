// How many processors this process may run on: its affinity mask (taskset,
// cgroup cpusets, Windows job objects) can allow fewer than the machine has.
#pragma once

// 0 when the platform does not say; the engine then asks the standard library.
int AvailableProcessors();
