// A frei0r filter (frei0r 1.2, RGBA8888) over one bcgfilter plug-in, in one line:
//
//   BCG_FREI0R_MODULE("levels", "../bcgfilter/liblevels.so")
//
// in one source file of a shared library defines and exports the frei0r entry points. The name
// is the one hosts know the filter by (ffmpeg's filter_name, MLT's frei0r.<name>, GStreamer's
// frei0r-filter-<name>) and should be the library's file name without ".so"; a relative plug-in
// path is taken from the folder of the library itself. bcg_add_frei0r_filter() of the CMake
// package BcgFilter builds such a library.
//
// Each parameter of the plug-in becomes a frei0r double (a number: its range mapped onto 0 … 1)
// or boolean (a channel switch). Frames run through the plug-in's ExecuteFilter on its worker
// threads. A plug-in that cannot be loaded or a run that fails is reported once on standard
// error, and the frame passes unchanged.
#pragma once

extern "C" {
#include <frei0r.h>
}

namespace bcgfrei0r {

struct ModuleIdentity {
    const char* name;    // the frei0r name
    const char* plugin;  // the plug-in's path, absolute or from the library's folder
};

int Init(const ModuleIdentity& module) noexcept;
void Deinit(const ModuleIdentity& module) noexcept;
void GetPluginInfo(const ModuleIdentity& module, f0r_plugin_info_t* info) noexcept;
void GetParamInfo(const ModuleIdentity& module, f0r_param_info_t* info, int index) noexcept;
f0r_instance_t Construct(const ModuleIdentity& module, unsigned width, unsigned height) noexcept;
void Destruct(f0r_instance_t instance) noexcept;
void SetParamValue(f0r_instance_t instance, f0r_param_t param, int index) noexcept;
void GetParamValue(f0r_instance_t instance, f0r_param_t param, int index) noexcept;
void Update(const ModuleIdentity& module, f0r_instance_t instance, const uint32_t* inframe,
            uint32_t* outframe) noexcept;

}  // namespace bcgfrei0r

#define BCG_FREI0R_EXPORT_ extern "C" __attribute__((visibility("default")))

#define BCG_FREI0R_MODULE(name, plugin)                                                          \
    namespace {                                                                                  \
    constexpr ::bcgfrei0r::ModuleIdentity kBcgFrei0rModule{name, plugin};                        \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ int f0r_init(void) {                                                      \
        return ::bcgfrei0r::Init(kBcgFrei0rModule);                                              \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ void f0r_deinit(void) {                                                   \
        ::bcgfrei0r::Deinit(kBcgFrei0rModule);                                                   \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ void f0r_get_plugin_info(f0r_plugin_info_t* info) {                       \
        ::bcgfrei0r::GetPluginInfo(kBcgFrei0rModule, info);                                      \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ void f0r_get_param_info(f0r_param_info_t* info, int index) {              \
        ::bcgfrei0r::GetParamInfo(kBcgFrei0rModule, info, index);                                \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {   \
        return ::bcgfrei0r::Construct(kBcgFrei0rModule, width, height);                          \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ void f0r_destruct(f0r_instance_t instance) {                              \
        ::bcgfrei0r::Destruct(instance);                                                         \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param,      \
                                                int index) {                                     \
        ::bcgfrei0r::SetParamValue(instance, param, index);                                      \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param,      \
                                                int index) {                                     \
        ::bcgfrei0r::GetParamValue(instance, param, index);                                      \
    }                                                                                            \
    BCG_FREI0R_EXPORT_ void f0r_update(f0r_instance_t instance, double, const uint32_t* inframe, \
                                       uint32_t* outframe) {                                     \
        ::bcgfrei0r::Update(kBcgFrei0rModule, instance, inframe, outframe);                      \
    }
