// A library of the right interface version whose answers the test chooses: with no message set,
// CreateFilterSettings hands back a copy of the tree it was given and ExecuteFilter succeeds;
// with a message, both fail and GetLastErrorMessage returns it.
#include <cstdint>
#include <cstring>
#include <string>

#include "contract/bcgfilter.h"

namespace {

std::string message;

}  // namespace

#define BCG_EXPORT extern "C" __attribute__((visibility("default")))

BCG_EXPORT void SetAnswer(const char* text) {
    message = text;
}

BCG_EXPORT int32_t GetAPIVersion() {
    return BCG_API_VERSION;
}
BCG_EXPORT const char* GetFilterName() {
    return "Answering";
}
BCG_EXPORT const char* GetFilterGroupName() {
    return "Answering";
}
BCG_EXPORT int32_t GetFilterVersion() {
    return 1;
}
BCG_EXPORT bool CanLocalize() {
    return false;
}
BCG_EXPORT intptr_t GetSupportedFormats() {
    return 0;
}
BCG_EXPORT intptr_t CreateFilterSettings(const uint8_t* tree, bool) {
    if (!message.empty()) return 0;
    uint32_t size = 0;  // of the records after this field
    std::memcpy(&size, tree, sizeof size);
    size += sizeof size;
    auto* copy = new uint8_t[size];
    std::memcpy(copy, tree, size);
    return reinterpret_cast<intptr_t>(copy);
}
BCG_EXPORT bool ExecuteFilter(const uint8_t*) {
    return message.empty();
}
BCG_EXPORT bool FilterCore(filtersettings*, int32_t, int32_t, int32_t, int32_t) {
    return false;
}
BCG_EXPORT void ReleaseBuffer(intptr_t buffer) {
    delete[] reinterpret_cast<uint8_t*>(buffer);
}
BCG_EXPORT const char* GetLastErrorMessage() {
    return message.c_str();
}
