// A library of the right interface version whose answers the test chooses: with no message set,
// CreateFilterSettings hands back a copy of the tree it was given and ExecuteFilter succeeds;
// with a message, both fail and GetLastErrorMessage returns it. Built twice: with the optional
// GetLastResult and GetFilterDescription (ANSWERS_RESULTS), answering the result and the
// description the test set, and without them, as plug-ins made before them are.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <bcgfilter.h>

namespace {

std::string message;
int32_t result = BCG_RESULT_SUCCEEDED;
std::vector<uint8_t> description;  // marshalled, or empty for none

uint8_t* CopyOfTree(const uint8_t* tree) {
    uint32_t size = 0;  // of the records after this field
    std::memcpy(&size, tree, sizeof size);
    size += sizeof size;
    auto* copy = new uint8_t[size];
    std::memcpy(copy, tree, size);
    return copy;
}

}  // namespace

#define BCG_EXPORT extern "C" __attribute__((visibility("default")))

BCG_EXPORT void SetAnswer(const char* text, int32_t code) {
    message = text;
    result = code;
}

// A marshalled tree of `size` bytes, or null for no description.
BCG_EXPORT void SetDescription(const uint8_t* tree, uint32_t size) {
    description.assign(tree, tree + (tree ? size : 0));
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
    if (!message.empty() || result != BCG_RESULT_SUCCEEDED) return 0;
    return reinterpret_cast<intptr_t>(CopyOfTree(tree));
}
BCG_EXPORT bool ExecuteFilter(const uint8_t*) {
    return message.empty() && result == BCG_RESULT_SUCCEEDED;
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

#ifdef ANSWERS_RESULTS
BCG_EXPORT int32_t GetLastResult() {
    return result;
}
BCG_EXPORT intptr_t GetFilterDescription() {
    if (description.empty()) return 0;
    return reinterpret_cast<intptr_t>(CopyOfTree(description.data()));
}
#endif
