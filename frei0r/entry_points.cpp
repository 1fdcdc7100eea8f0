// The frei0r entry points in C++: every exception ends here, as a report on standard error and
// the result frei0r gives for a failure.
#include <cstring>
#include <limits>
#include <new>

#include <bcgfilter/frei0r/frei0r_module.h>
#include "frame_filter.h"

namespace bcgfrei0r {

namespace {

// Runs one piece of work and turns whatever it throws into a report. It hands back nothing, so a
// caller that needs a result sets the failure value first, as Construct does with its null
// pointer.
template <typename Call>
void Guarded(const char* name, Call call) noexcept {
    try {
        // std::bad_alloc derives from std::exception, so its handler has to come first to be
        // reached.
        call();
    } catch (const std::bad_alloc&) {
        Report(name, "out of memory");
    } catch (const std::exception& e) {
        Report(name, e.what());
    } catch (...) {
        Report(name, "unknown failure");
    }
}

// Valid only for a pointer that Construct returned and Destruct has not yet deleted.
FrameFilter* InstanceOf(f0r_instance_t instance) {
    return static_cast<FrameFilter*>(instance);
}

}  // namespace

// CountInit raises the count that Deinit lowers; the module lets go of the shared filter when the
// count returns to 0.
int Init(const ModuleIdentity& module) noexcept {
    // A missing plug-in still gives a working filter, one that passes frames unchanged.
    Guarded(module.name, [&] { CountInit(module); });
    return 1;
}

void Deinit(const ModuleIdentity& module) noexcept {
    Guarded(module.name, [] { CountDeinit(); });
}

// The explanation points into the LoadedFilter, which the module's shared state still holds after
// the local pointer is gone.
void GetPluginInfo(const ModuleIdentity& module, f0r_plugin_info_t* info) noexcept {
    if (!info) return;
    Guarded(module.name, [&] {
        const std::shared_ptr<const LoadedFilter> filter = SharedFilter(module);
        info->name = module.name;
        info->author = "bcgfilter";
        info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
        info->color_model = F0R_COLOR_MODEL_RGBA8888;
        info->frei0r_version = FREI0R_MAJOR_VERSION;
        // Filter versions count 1,000,000 a major version and 10,000 a minor one.
        info->major_version = filter->FilterVersion() / 1000000;
        // Version 1230000 gives major 1 and minor 23; a missing plug-in has version 0 and gives 0
        // and 0.
        info->minor_version = filter->FilterVersion() / 10000 % 100;
        info->num_params = static_cast<int>(filter->Parameters().size());
        info->explanation = filter->Explanation().c_str();
    });
}

// The texts live as long as the loaded filter: hosts copy them before f0r_deinit.
void GetParamInfo(const ModuleIdentity& module, f0r_param_info_t* info, int index) noexcept {
    if (!info) return;
    Guarded(module.name, [&] {
        const std::shared_ptr<const LoadedFilter> filter = SharedFilter(module);
        const ParameterList& parameters = filter->Parameters();
        // An index outside the list leaves info as the host passed it. The negative test comes
        // first because the cast would turn -1 into a huge number.
        if (index < 0 || static_cast<size_t>(index) >= parameters.size()) return;
        const Frei0rParameter& p = parameters[index];
        info->name = p.name.c_str();
        info->type = p.kind == Frei0rParameter::Kind::number ? F0R_PARAM_DOUBLE : F0R_PARAM_BOOL;
        info->explanation = p.explanation.c_str();
    });
}

// The limit is 536870911: the casts to int32_t below keep the value, and a row of 4 bytes a pixel
// still fits in 32 bits.
f0r_instance_t Construct(const ModuleIdentity& module, unsigned width, unsigned height) noexcept {
    constexpr unsigned kLargest = std::numeric_limits<int32_t>::max() / 4;
    if (width == 0 || height == 0 || width > kLargest || height > kLargest) {
        Report(module.name, "cannot filter frames of " + std::to_string(width) + " × " +
                                std::to_string(height) + " pixels");
        return nullptr;
    }
    // Stays null when loading the filter or making the instance throws, which tells the host that
    // construction failed.
    FrameFilter* made = nullptr;
    Guarded(module.name, [&] {
        made = new FrameFilter(SharedFilter(module), static_cast<int32_t>(width),
                               static_cast<int32_t>(height));
    });
    return made;
}

// Deleting null does nothing. The instance's share of the filter goes with it, and that may be the
// last one if Deinit has already run.
void Destruct(f0r_instance_t instance) noexcept {
    delete InstanceOf(instance);
}

// Numbers and booleans both arrive as a double, so one cast serves both kinds; SetValue checks the
// index.
void SetParamValue(f0r_instance_t instance, f0r_param_t param, int index) noexcept {
    if (instance && param) InstanceOf(instance)->SetValue(index, *static_cast<double*>(param));
}

// An index outside the list writes 0.0.
void GetParamValue(f0r_instance_t instance, f0r_param_t param, int index) noexcept {
    if (instance && param) *static_cast<double*>(param) = InstanceOf(instance)->Value(index);
}

void Update(const ModuleIdentity& module, f0r_instance_t instance, const uint32_t* inframe,
            uint32_t* outframe) noexcept {
    if (!instance || !inframe || !outframe) return;
    // FrameFilter::Update answers a failed run itself by passing the frame on; this guard catches
    // what is not a std::exception.
    Guarded(module.name, [&] { InstanceOf(instance)->Update(inframe, outframe); });
}

}  // namespace bcgfrei0r
