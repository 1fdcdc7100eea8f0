// Threads of this process as the kernel lists them, to see that the plug-in left none behind.
#pragma once

#include <dirent.h>

#include <cstdint>

namespace FilterSpace::test {

inline int32_t ThreadsOfThisProcess() {
    int32_t count = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

}  // namespace FilterSpace::test
