// A frei0r filter that only copies each frame (copy.so): what any frei0r filter costs a host at
// least, against which bench_frei0r.sh measures bcgfilter.so.
#include <cstring>

extern "C" {
#include <frei0r.h>
}

namespace {

// The frame size, kept from f0r_construct because f0r_update is given only the pixel pointers.
struct Instance {
    unsigned width, height;
};

}  // namespace

// Unmangled names let a host look the entry points up by name, and default visibility keeps them
// exported even under -fvisibility=hidden.
#define COPY_EXPORT extern "C" __attribute__((visibility("default")))

COPY_EXPORT int f0r_init() {
    return 1;
}
COPY_EXPORT void f0r_deinit() {}
COPY_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    info->name = "copy";
    info->author = "bcgfilter benchmark";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    // Zero parameters is why the get and set functions below can be empty.
    info->num_params = 0;
    info->explanation = "copies each frame";
}
COPY_EXPORT void f0r_get_param_info(f0r_param_info_t*, int) {}
COPY_EXPORT f0r_instance_t f0r_construct(unsigned width, unsigned height) {
    return new Instance{width, height};
}
COPY_EXPORT void f0r_destruct(f0r_instance_t instance) {
    delete static_cast<Instance*>(instance);
}
COPY_EXPORT void f0r_set_param_value(f0r_instance_t, f0r_param_t, int) {}
COPY_EXPORT void f0r_get_param_value(f0r_instance_t, f0r_param_t, int) {}
COPY_EXPORT void f0r_update(f0r_instance_t instance, double, const uint32_t* in, uint32_t* out) {
    const auto* frame = static_cast<const Instance*>(instance);
    // Starting with size_t{4} makes the whole product size_t: on a 64-bit platform 40000 × 30000
    // pixels give 4,800,000,000 bytes, which 32-bit unsigned arithmetic would wrap.
    std::memcpy(out, in, size_t{4} * frame->width * frame->height);
}
