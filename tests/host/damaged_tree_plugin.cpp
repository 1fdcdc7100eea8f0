// A library of the right interface version whose settings answers are damaged: the child's
// name claims more code units than the buffer holds.
#include <cstdint>

#include <bcgfilter.h>

namespace {

// Total size 20, then a root record whose name length (1000) runs past the end.
const uint8_t kDamaged[24] = {20, 0, 0, 0, 0xE8, 0x03};

}  // namespace

#define BCG_EXPORT extern "C" __attribute__((visibility("default")))

BCG_EXPORT int32_t GetAPIVersion() {
    return BCG_API_VERSION;
}
BCG_EXPORT const char* GetFilterName() {
    return "Damaged";
}
BCG_EXPORT const char* GetFilterGroupName() {
    return "Damaged";
}
BCG_EXPORT int32_t GetFilterVersion() {
    return 1;
}
BCG_EXPORT bool CanLocalize() {
    return false;
}
BCG_EXPORT intptr_t GetSupportedFormats() {
    return reinterpret_cast<intptr_t>(kDamaged);
}
BCG_EXPORT intptr_t CreateFilterSettings(const uint8_t*, bool) {
    return reinterpret_cast<intptr_t>(kDamaged);
}
BCG_EXPORT bool ExecuteFilter(const uint8_t*) {
    return false;
}
BCG_EXPORT bool FilterCore(filtersettings*, int32_t, int32_t, int32_t, int32_t) {
    return false;
}
BCG_EXPORT void ReleaseBuffer(intptr_t) {}
BCG_EXPORT const char* GetLastErrorMessage() {
    return "";
}
