// The plug-in's side of bcg: CreateFilterSettings once per image, then ExecuteFilter on each
// strip of rows that libvips asks for, so that decoding, adjusting and encoding run at once on
// libvips' threads without the whole image in memory.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <bcgfilter/host/filter_params.h>
#include <bcgfilter/host/plugin_settings.h>
#include <bcgfilter/host/vips_image.h>
#include <bcgfilter/hostkit/plugin.h>

namespace bcg {

// The user closed the settings dialog without applying.
struct DialogCancelled : HostError {
    using HostError::HostError;
};

struct RunRequest {
    ToneParams params;
    bool dialog = false;
    const std::vector<uint8_t>* mask = nullptr;  // LoadMask's bits for the whole image, or none
    bool redFirst = false;                       // the pixels hold R, G, B: see PluginPixels
    bool toneParameters = true;                  // the plug-in takes params (see PluginSettings)
    const std::vector<std::pair<std::string, std::string>>* settings = nullptr;  // --set
    const PluginSettings* taken = nullptr;  // what the plug-in takes, for redFirst's switches
};

// The tree the plug-in completes for pixels (1, 3 or 4 bands of 8 bits). The dialog previews
// the pixels, so they must then be in memory and blue first; otherwise they are not read.
// Throws HostError with the plug-in's reason, or DialogCancelled.
std::unique_ptr<xml_node> CompleteSettings(const Plugin& plugin, VipsImage* pixels,
                                           const RunRequest& request);
// A copy of the completed tree with its channel choices as the user meant them, for a preset.
std::unique_ptr<xml_node> SettingsAsChosen(const xml_node& settings, const RunRequest& request);

// Why reading the input failed while it was being adjusted (the first reason), so that a
// damaged input is not reported as a failure to write.
struct ReadFailure {
    std::mutex mutex;
    std::string reason;
    const void* warningsOwner = nullptr;  // who the decoder's warnings go to (OwnWarnings)
};

// The adjusted pixels, computed region by region when libvips needs them. Masked-out pixels
// and the alpha byte keep the input's values: each output region starts as a copy. mask and
// failure must outlive every evaluation of the result.
// The adjusted pixels of an image in memory, computed at once by one call on the plug-in's
// own worker threads: for plug-ins that read pixels around the one they write.
// blend, when given, is a soft mask of one value a pixel (see hostkit/mask_blend.h) by which
// the adjusted pixels are blended into the input's; the plug-in then has no mask of its own.
ImageRef FilteredWholeImage(const Plugin& plugin, const xml_node& settings, VipsImage* pixels,
                            const std::vector<uint8_t>* blend);

// swapRedBlue: the pixels hold red first and the plug-in wants blue first; each region is
// reordered for it and back, which costs less than reordering the image in the pipeline.
ImageRef FilteredImage(const Plugin& plugin, const xml_node& settings, VipsImage* pixels,
                       const std::vector<uint8_t>* mask, const std::vector<uint8_t>* blend,
                       ReadFailure& failure, bool swapRedBlue);

}  // namespace bcg
