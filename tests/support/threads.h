// Threads of this process as the kernel lists them, to see that the plug-in left none behind.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <thread>

namespace FilterSpace::test {

// The count before the code under test makes threads: one thread is made and joined first, since
// a sanitizer's runtime may start a thread of its own with the first thread of the process.
inline int32_t ThreadsOfThisProcess();
inline int32_t ThreadsBeforeAnyMade() {
    std::thread([] {}).join();
    return ThreadsOfThisProcess();
}

inline int32_t ThreadsOfThisProcess() {
    int32_t count = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

}  // namespace FilterSpace::test
