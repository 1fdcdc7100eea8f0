// The exported C entry points of bcgfilter.h: each turns every exception into its failure
// result and keeps the reason, with its own name first, for GetLastErrorMessage().
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <bcgfilter.h>
#include "box_blur.h"

#define BOX_BLUR_EXPORT extern "C" __attribute__((visibility("default")))

using BoxBlur::BoxBlurFilter;

namespace {

// A plain array: a thread-local object with a destructor would keep the library loaded.
thread_local char last_error[1024];

void SetLastError(const std::string& message) {
    std::size_t length = std::min(message.size(), sizeof last_error - 1);
    // A cut message still ends on a whole UTF-8 character.
    if (length < message.size())
        while (length > 0 && (static_cast<unsigned char>(message[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(last_error, message.data(), length);
    last_error[length] = '\0';
}

template <typename Result, typename Call>
Result Guarded(const char* entry, Result failure, Call call) noexcept {
    try {
        const Result result = call();
        SetLastError({});
        return result;
    } catch (const std::bad_alloc&) {
        SetLastError(std::string(entry) + ": out of memory");
    } catch (const std::exception& e) {
        SetLastError(std::string(entry) + ": " + e.what());
    } catch (...) {
        SetLastError(std::string(entry) + ": unknown failure");
    }
    return failure;
}

// The identity queries cannot fail; like every call they leave "" as the last error.
template <typename Result>
Result Succeeded(Result result) {
    SetLastError({});
    return result;
}

}  // namespace

BOX_BLUR_EXPORT int32_t GetAPIVersion(void) {
    return Succeeded(BCG_API_VERSION);
}
BOX_BLUR_EXPORT const char* GetFilterName(void) {
    return Succeeded("Box blur");
}
BOX_BLUR_EXPORT const char* GetFilterGroupName(void) {
    return Succeeded("Blur");
}
BOX_BLUR_EXPORT int32_t GetFilterVersion(void) {
    return Succeeded(1000000);
}
BOX_BLUR_EXPORT bool CanLocalize(void) {
    return Succeeded(false);
}

BOX_BLUR_EXPORT intptr_t GetSupportedFormats(void) {
    return Guarded("GetSupportedFormats", intptr_t{0},
                   [] { return BoxBlurFilter::GetSupportedFormats(); });
}

BOX_BLUR_EXPORT intptr_t CreateFilterSettings(const uint8_t* fs, bool silent) {
    return Guarded("CreateFilterSettings", intptr_t{0},
                   [&] { return BoxBlurFilter::CreateFilterSettings(fs, silent); });
}

BOX_BLUR_EXPORT bool ExecuteFilter(const uint8_t* fs) {
    return Guarded("ExecuteFilter", false, [&] { return BoxBlurFilter::ExecuteFilter(fs); });
}

BOX_BLUR_EXPORT bool FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    return Guarded("FilterCore", false,
                   [&] { return BoxBlurFilter::FilterCore(f, sx, sy, sw, sh); });
}

// The filter hands out marshalled trees only; it never allocates an output image.
BOX_BLUR_EXPORT void ReleaseBuffer(intptr_t buffer) {
    SetLastError({});
    delete[] reinterpret_cast<uint8_t*>(buffer);
}

BOX_BLUR_EXPORT const char* GetLastErrorMessage(void) {
    return last_error;
}
