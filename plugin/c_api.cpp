// The exported C boundary: converts, and turns every exception into the entry point's failure
// result with its message kept per thread for GetLastErrorMessage().
#include <exception>
#include <new>
#include <string>

#include "contract/bcgfilter.h"
#include "plugin/image_filter.h"
#include "plugin/last_error.h"
#include "plugin/output_buffers.h"
#include "settings/utf8.h"

#define BCG_EXPORT extern "C" __attribute__((visibility("default")))

using FilterSpace::ImageFilter;

namespace {

// Inner code leaves only the reason of a failure; the entry point's name is put before it here,
// and a failure that gave no reason still leaves one.
template <typename Result, typename Call>
Result Guarded(const char* entry, Result failure, Call call) noexcept {
    FilterSpace::SetLastErrorMessage({});
    std::string why;
    try {
        const Result result = call();
        if (result != failure) {
            FilterSpace::SetLastErrorMessage({});
            return result;
        }
        why = std::string(FilterSpace::LastErrorMessage());
        if (why.empty()) why = "failed without a reason";
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown failure";
    }
    FilterSpace::SetLastErrorMessage(std::string(entry) + ": " + why);
    return failure;
}

// The identity queries cannot fail; like every call they leave "" as the last error.
template <typename Result>
Result Succeeded(Result result) {
    FilterSpace::SetLastErrorMessage({});
    return result;
}

}  // namespace

BCG_EXPORT int32_t GetAPIVersion(void) {
    return Succeeded(ImageFilter::GetAPIVersion());
}

BCG_EXPORT const char* GetFilterName(void) {
    static const std::string name = FilterSpace::ToUtf8(ImageFilter::GetFilterName());
    return Succeeded(name.c_str());
}

BCG_EXPORT const char* GetFilterGroupName(void) {
    static const std::string group = FilterSpace::ToUtf8(ImageFilter::GetFilterGroupName());
    return Succeeded(group.c_str());
}

BCG_EXPORT int32_t GetFilterVersion(void) {
    return Succeeded(ImageFilter::GetFilterVersion());
}
BCG_EXPORT bool CanLocalize(void) {
    return Succeeded(ImageFilter::CanLocalize());
}

BCG_EXPORT intptr_t GetSupportedFormats(void) {
    return Guarded("GetSupportedFormats", intptr_t{0},
                   [] { return ImageFilter::GetSupportedFormats(); });
}

BCG_EXPORT intptr_t CreateFilterSettings(const uint8_t* fs, bool silent) {
    return Guarded("CreateFilterSettings", intptr_t{0},
                   [&] { return ImageFilter::CreateFilterSettings(fs, silent); });
}

BCG_EXPORT bool ExecuteFilter(const uint8_t* fs) {
    return Guarded("ExecuteFilter", false, [&] { return ImageFilter::ExecuteFilter(fs); });
}

BCG_EXPORT bool FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    return Guarded("FilterCore", false, [&] { return ImageFilter::FilterCore(f, sx, sy, sw, sh); });
}

BCG_EXPORT void ReleaseBuffer(intptr_t buffer) {
    Guarded("ReleaseBuffer", false, [&] {
        FilterSpace::ReleaseReturnedBuffer(buffer);
        return true;
    });
}

BCG_EXPORT const char* GetLastErrorMessage(void) {
    return FilterSpace::LastErrorMessage().data();
}
