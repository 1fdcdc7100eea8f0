// The plug-in at work on a drawable's pixels: settings completed by the plug-in (silently, or
// in its own dialog), the run on its worker threads while GIMP's progress bar follows its
// counter, and the result merged through the selection as one undo step.
#pragma once

#include <libgimp/gimp.h>

#include <cstdint>
#include <vector>

#include <bcgfilter.h>
#include <bcgfilter/contract/tone_parameters.h>
#include "drawable_pixels.h"
#include "plugin_path.h"

namespace bridge {

// The procedure's parameters, also what GIMP stores as the last values. The selector names
// channels by colour (BCG_SELECT_*), whatever the byte order of the pixels.
using FilterSpace::ToneParams;

// What an adjustment came to: stopped when the plug-in's run was ended by the host's abort
// flag or the user closed the plug-in's dialog without applying.
enum class Adjusted { done, stopped };

// The tone plug-in (DefaultFilterPath). Every method throws BridgeError with the plug-in's reason
// when it fails.
class Adjuster {
public:
    Adjuster() : filter_(DefaultFilterPath().string(), "bcg-gimp") {}

    // The parameters the plug-in gives a tree that names none.
    ToneParams Defaults() const;

    // Adjusts pixels of a drawable's format in place through silent CreateFilterSettings and
    // ExecuteFilter; progress, when given, follows the plug-in's counter of pixels done.
    Adjusted Adjust(const PixelView& view, const ToneParams& params,
                    const DrawablePixels::Progress& progress = {}) const;

    // The plug-in's own dialog over the pixels, starting from params, which take what the user
    // applied; stopped when the user cancelled it. The pixels are shown as they are.
    Adjusted AskPlugin(const PixelView& view, ToneParams& params) const;

private:
    hostkit::Plugin filter_;
};

// The plug-in's image of a view: the view's own bytes, or the grey of grey with alpha, which
// WriteBack puts back beside the alpha.
class PluginImage {
public:
    explicit PluginImage(const PixelView& view);
    uint8_t* Data() { return grey_.empty() ? view_.data : grey_.data(); }
    int Channels() const { return grey_.empty() ? view_.bytes : 1; }
    void WriteBack() const;

private:
    const PixelView view_;
    std::vector<uint8_t> grey_;
};

// Runs the filter on a completed tree; a run the host's abort flag ended is a stop. The second
// runs it on a thread of its own, so that this one, which alone may talk to GIMP, moves the
// progress bar with the plug-in's counter of pixels done.
Adjusted Run(const hostkit::Plugin& filter, const xml_node& tree);
Adjusted RunWithProgress(const hostkit::Plugin& filter, xml_node& tree,
                         const DrawablePixels::Progress& progress);

// Adjusts the selection box of the drawable and merges the result through the selection.
// box is the drawable's SelectionBox, format its AdjustableFormat.
Adjusted AdjustDrawable(const Adjuster& adjuster, gint32 drawable, const Babl* format,
                        const Box& box, const ToneParams& params);

}  // namespace bridge
