/*
 * Asks the operating system which processors this process's affinity mask allows and counts them;
 * a failed query gives 0, as an unknown platform does.
 */
#include "cpu_count.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

int AvailableProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    int count = 0;
    // Each pass clears the lowest set bit, so binary 1011 takes three passes and counts 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
#elif defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
#else
    return 0;
#endif
}
