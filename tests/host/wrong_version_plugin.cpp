// A library that looks like the plug-in but speaks an older interface version.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t GetAPIVersion() {
    return 1010000;
}
