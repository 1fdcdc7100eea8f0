// The C entry points of bcgfilter.h for a filter class, in one line:
//
//   BCG_FILTER_ENTRY_POINTS(MyFilter)
//
// in exactly one source file of the plug-in defines and exports the eleven entry points and the
// optional GetLastResult and GetFilterDescription, each a call of the class's static member of
// the same name. Every call first clears the per-thread message and result; an entry point that
// fails (a false or 0 result, or an exception of any kind) leaves "<entry point>: <reason>" for
// GetLastErrorMessage(), the reason being what the member left with SetLastErrorMessage() or the
// exception's what(), and BCG_RESULT_FAILED for GetLastResult() unless the member set
// BCG_RESULT_CANCELLED or BCG_RESULT_STOPPED with SetLastResult().
//
// The class gives GetFilterName and GetFilterGroupName (returning UTF-8 or UTF-16 text),
// GetFilterVersion, CanLocalize, GetSupportedFormats, CreateFilterSettings and ExecuteFilter.
// Optional, with these defaults:
//   GetAPIVersion   BCG_API_VERSION of the headers built against;
//   FilterCore      fails with "the filter runs only through ExecuteFilter", for filters whose
//                   core needs more than the C record holds;
//   ReleaseBuffer   frees a marshalled tree (xml_node::XML_Tree_Marshal), the only buffers such
//                   a filter hands out;
//   GetFilterDescription  returns 0 with no reason: the filter does not describe itself.
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include <bcgfilter.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/settings/utf8.h>

namespace FilterSpace::EntryPoints {

// Inner code leaves only the reason of a failure; the entry point's name is put before it here,
// and a failure that gave no reason still leaves one.
template <typename Result, typename Call>
Result Guarded(const char* entry, Result failure, Call call) noexcept {
    SetLastErrorMessage({});
    SetLastResult(BCG_RESULT_SUCCEEDED);
    std::string why;
    try {
        const Result result = call();
        if (result != failure) {
            SetLastErrorMessage({});
            SetLastResult(BCG_RESULT_SUCCEEDED);
            return result;
        }
        why = std::string(LastErrorMessage());
        if (why.empty()) why = "failed without a reason";
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown failure";
    }
    SetLastErrorMessage(std::string(entry) + ": " + why);
    if (LastResult() == BCG_RESULT_SUCCEEDED) SetLastResult(BCG_RESULT_FAILED);
    return failure;
}

// The identity queries cannot fail; like every call they leave "" as the last error.
template <typename Result>
Result Succeeded(Result result) {
    SetLastErrorMessage({});
    SetLastResult(BCG_RESULT_SUCCEEDED);
    return result;
}

inline std::string Utf8(std::u16string_view text) {
    return ToUtf8(text);
}
inline std::string Utf8(std::string_view text) {
    return std::string(text);
}

template <typename Filter>
int32_t ApiVersion() {
    if constexpr (requires { Filter::GetAPIVersion(); })
        return Filter::GetAPIVersion();
    else
        return BCG_API_VERSION;
}

template <typename Filter>
bool Core(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if constexpr (requires { Filter::FilterCore(f, sx, sy, sw, sh); }) {
        return Filter::FilterCore(f, sx, sy, sw, sh);
    } else {
        SetLastErrorMessage("the filter runs only through ExecuteFilter");
        return false;
    }
}

template <typename Filter>
bool Release(intptr_t buffer) {
    if constexpr (requires { Filter::ReleaseBuffer(buffer); })
        Filter::ReleaseBuffer(buffer);
    else
        delete[] reinterpret_cast<uint8_t*>(buffer);
    return true;
}

// A filter without a description answers 0 and no reason, which hosts take for "none".
template <typename Filter>
intptr_t Description() noexcept {
    if constexpr (requires { Filter::GetFilterDescription(); })
        return Guarded("GetFilterDescription", intptr_t{0},
                       [] { return intptr_t{Filter::GetFilterDescription()}; });
    else
        return Succeeded(intptr_t{0});
}

}  // namespace FilterSpace::EntryPoints

#define BCG_FILTER_EXPORT_ extern "C" __attribute__((visibility("default")))

// The names are static strings made once, so the pointers stay valid as the header requires.
#define BCG_FILTER_ENTRY_POINTS(Filter)                                                            \
    BCG_FILTER_EXPORT_ int32_t GetAPIVersion(void) {                                               \
        return ::FilterSpace::EntryPoints::Succeeded(                                              \
            ::FilterSpace::EntryPoints::ApiVersion<Filter>());                                     \
    }                                                                                              \
    BCG_FILTER_EXPORT_ const char* GetFilterName(void) {                                           \
        static const std::string name = ::FilterSpace::EntryPoints::Utf8(Filter::GetFilterName()); \
        return ::FilterSpace::EntryPoints::Succeeded(name.c_str());                                \
    }                                                                                              \
    BCG_FILTER_EXPORT_ const char* GetFilterGroupName(void) {                                      \
        static const std::string group =                                                           \
            ::FilterSpace::EntryPoints::Utf8(Filter::GetFilterGroupName());                        \
        return ::FilterSpace::EntryPoints::Succeeded(group.c_str());                               \
    }                                                                                              \
    BCG_FILTER_EXPORT_ int32_t GetFilterVersion(void) {                                            \
        return ::FilterSpace::EntryPoints::Succeeded(int32_t{Filter::GetFilterVersion()});         \
    }                                                                                              \
    BCG_FILTER_EXPORT_ bool CanLocalize(void) {                                                    \
        return ::FilterSpace::EntryPoints::Succeeded(bool{Filter::CanLocalize()});                 \
    }                                                                                              \
    BCG_FILTER_EXPORT_ intptr_t GetSupportedFormats(void) {                                        \
        return ::FilterSpace::EntryPoints::Guarded("GetSupportedFormats", intptr_t{0},             \
                                                   [] { return Filter::GetSupportedFormats(); });  \
    }                                                                                              \
    BCG_FILTER_EXPORT_ intptr_t CreateFilterSettings(const uint8_t* fs, bool silent) {             \
        return ::FilterSpace::EntryPoints::Guarded("CreateFilterSettings", intptr_t{0}, [&] {      \
            return Filter::CreateFilterSettings(fs, silent);                                       \
        });                                                                                        \
    }                                                                                              \
    BCG_FILTER_EXPORT_ bool ExecuteFilter(const uint8_t* fs) {                                     \
        return ::FilterSpace::EntryPoints::Guarded("ExecuteFilter", false,                         \
                                                   [&] { return Filter::ExecuteFilter(fs); });     \
    }                                                                                              \
    BCG_FILTER_EXPORT_ bool FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw,      \
                                       int32_t sh) {                                               \
        return ::FilterSpace::EntryPoints::Guarded("FilterCore", false, [&] {                      \
            return ::FilterSpace::EntryPoints::Core<Filter>(f, sx, sy, sw, sh);                    \
        });                                                                                        \
    }                                                                                              \
    BCG_FILTER_EXPORT_ void ReleaseBuffer(intptr_t buffer) {                                       \
        ::FilterSpace::EntryPoints::Guarded("ReleaseBuffer", false, [&] {                          \
            return ::FilterSpace::EntryPoints::Release<Filter>(buffer);                            \
        });                                                                                        \
    }                                                                                              \
    BCG_FILTER_EXPORT_ const char* GetLastErrorMessage(void) {                                     \
        return ::FilterSpace::LastErrorMessage().data();                                           \
    }                                                                                              \
    BCG_FILTER_EXPORT_ int32_t GetLastResult(void) {                                               \
        return ::FilterSpace::LastResult();                                                        \
    }                                                                                              \
    BCG_FILTER_EXPORT_ intptr_t GetFilterDescription(void) {                                       \
        return ::FilterSpace::EntryPoints::Description<Filter>();                                  \
    }                                                                                              \
    static_assert(true, "BCG_FILTER_ENTRY_POINTS ends with a semicolon")
