#include "host/filter_run.h"

#include <cstring>
#include <memory>

#include "host/abort_signal.h"

namespace FilterSpace {

namespace {

// The plug-in adjusts byte position 0 with the blue channel choices and position 2 with the
// red ones; for pixels that hold red first, the two are exchanged in each adjustment's bits
// (256/64 brightness, 32/8 contrast, 4/1 gamma), which gives the same result as reordering
// every pixel before and after.
int32_t ExchangeRedAndBlue(int32_t selector) {
    int32_t out = selector & (128 | 16 | 2);
    for (int shift : {6, 3, 0}) {
        out |= ((selector >> (shift + 2)) & 1) << shift;
        out |= ((selector >> shift) & 1) << (shift + 2);
    }
    return out;
}

HostNode InitialSettings(VipsImage* pixels, const RunRequest& request) {
    const bool inMemory = request.dialog;
    const void* data = inMemory ? VIPS_IMAGE_ADDR(pixels, 0, 0) : nullptr;
    const int64_t stride = VIPS_IMAGE_SIZEOF_LINE(pixels);
    HostNode root;
    root.children.push_back(
        PinDescription("InputImage0", pixels->Xsize, pixels->Ysize, pixels->Bands, stride, data));
    for (const ParamRange& range : kParamRanges)
        root.Set(range.key, request.params.*range.field);
    if (request.redFirst) root.Set("Selector", ExchangeRedAndBlue(request.params.selector));
    // "Run_Local" 1: the output lives where the host puts it; each strip names its own.
    root.Set("Run_Local", 1);
    root.children.push_back(
        PinDescription("OutputImage0", pixels->Xsize, pixels->Ysize, pixels->Bands, stride, data));
    if (request.mask) root.Add("Mask").Set("Data", AddressText(request.mask->data()));
    return root;
}

// What every region of one adjusted image shares.
struct FilterJob {
    const Plugin& plugin;
    HostNode settings;                 // the completed tree; each strip sets its own pins
    const std::vector<uint8_t>* mask;  // bits of the whole image, or null
    ReadFailure& failure;
    ImageRef input;  // kept alive as long as the adjusted image
};

void NoteReadFailure(ReadFailure& failure) {
    const std::string reason = FirstVipsError("cannot decode");
    std::lock_guard lock(failure.mutex);
    if (failure.reason.empty()) failure.reason = reason;
}

// Per thread: the input region and the mask bits of the current region.
struct FilterSequence {
    VipsRegion* input = nullptr;
    std::vector<uint8_t> mask;
};

void* StartSequence(VipsImage* out, void* a, void*) {
    auto* sequence = new FilterSequence;
    sequence->input = vips_region_new(static_cast<VipsImage*>(a));
    (void)out;
    return sequence;
}

int StopSequence(void* data, void*, void*) {
    auto* sequence = static_cast<FilterSequence*>(data);
    g_object_unref(sequence->input);
    delete sequence;
    return 0;
}

// The image's mask bits of rectangle r, repacked as a mask of r alone.
void CutMask(const std::vector<uint8_t>& bits, int imageWidth, const VipsRect& r,
             std::vector<uint8_t>& out) {
    const size_t imageRow = (static_cast<size_t>(imageWidth) + 7) / 8;
    const size_t row = (static_cast<size_t>(r.width) + 7) / 8;
    out.assign(row * r.height, 0);
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* from = bits.data() + (r.top + y) * imageRow;
        uint8_t* to = out.data() + y * row;
        for (int x = 0; x < r.width; ++x) {
            const int at = r.left + x;
            if (from[at / 8] & (1u << (at % 8))) to[x / 8] |= static_cast<uint8_t>(1u << (x % 8));
        }
    }
}

void SetPin(HostNode& settings, const char* pin, VipsRegion* region, const VipsRect& r) {
    HostNode* node = settings.Find(pin);
    node->Set("Width", r.width);
    node->Set("Height", r.height);
    node->Set("Stride", static_cast<int64_t>(VIPS_REGION_LSKIP(region)));
    node->Set("Data", AddressText(VIPS_REGION_ADDR(region, r.left, r.top)));
}

int Generate(VipsRegion* out, void* data, void*, void* b, gboolean*) {
    auto* sequence = static_cast<FilterSequence*>(data);
    const auto* job = static_cast<const FilterJob*>(b);
    const VipsRect& r = out->valid;
    if (vips_region_prepare(sequence->input, &r)) {
        NoteReadFailure(job->failure);
        return -1;
    }
    HostNode settings = job->settings;
    SetPin(settings, "InputImage0", sequence->input, r);
    SetPin(settings, "OutputImage0", out, r);
    if (job->mask) {
        CutMask(*job->mask, job->input->Xsize, r, sequence->mask);
        settings.Find("Mask")->Set("Data", AddressText(sequence->mask.data()));
    }
    // The plug-in writes only selected pixels and colour bytes; the others keep the input's.
    const size_t rowBytes = VIPS_REGION_SIZEOF_LINE(out);
    for (int y = 0; y < r.height; ++y)
        std::memcpy(VIPS_REGION_ADDR(out, r.left, r.top + y),
                    VIPS_REGION_ADDR(sequence->input, r.left, r.top + y), rowBytes);
    try {
        job->plugin.ExecuteFilter(settings);
    } catch (const std::exception& e) {
        vips_error("bcg", "%s", e.what());
        return -1;
    }
    return 0;
}

void CheckOutputPin(const Plugin& plugin, const HostNode& settings) {
    if (!settings.Find("OutputImage0"))
        throw HostError(plugin.Path() + ": CreateFilterSettings returned no OutputImage0");
}

}  // namespace

HostNode PinDescription(const char* pin, int width, int height, int channels, int64_t stride,
                        const void* data) {
    HostNode node{pin, {}, {}, {}};
    node.Set("PinName", std::string_view(pin) == "InputImage0" ? "Input" : "Output");
    node.Set("Width", width);
    node.Set("Height", height);
    node.Set("Stride", stride);
    node.Set("Packed", 1);
    node.Set("Interleaved", 1);
    node.Set("ChannelCount", channels);
    node.Set("PixelSize", channels * 8);
    node.Set("Data", AddressText(data));
    HostNode& bits = node.Add("ChannelsBitAllocation");
    for (int channel = 0; channel < channels; ++channel)
        bits.Add("Channel" + std::to_string(channel), "8");
    return node;
}

HostNode CompleteSettings(const Plugin& plugin, VipsImage* pixels, const RunRequest& request) {
    const HostNode initial = InitialSettings(pixels, request);
    std::optional<HostNode> settings;
    if (request.dialog) {
        DefaultSignals signalsEndTheDialog;
        settings = plugin.CreateFilterSettings(initial, false);
    } else {
        settings = plugin.CreateFilterSettings(initial, true);
    }
    if (!settings) throw DialogCancelled("settings dialog cancelled; nothing written");
    CheckOutputPin(plugin, *settings);
    // Strips are adjusted on libvips' threads, each by one call on one thread.
    settings->Set("Velox!Enabled", 0);
    return std::move(*settings);
}

HostNode SettingsAsChosen(HostNode settings, const RunRequest& request) {
    const auto selector = settings.Int("Selector");
    if (request.redFirst && selector)
        settings.Set("Selector", ExchangeRedAndBlue(static_cast<int32_t>(*selector)));
    return settings;
}

ImageRef FilteredImage(const Plugin& plugin, const HostNode& settings, VipsImage* pixels,
                       const std::vector<uint8_t>* mask, ReadFailure& failure) {
    ImageRef out(vips_image_new());
    auto* job = new FilterJob{plugin, settings, mask, failure,
                              ImageRef(static_cast<VipsImage*>(g_object_ref(pixels)))};
    g_object_set_data_full(G_OBJECT(out.get()), "bcg-filter-job", job,
                           [](gpointer p) { delete static_cast<FilterJob*>(p); });
    if (vips_image_pipelinev(out.get(), VIPS_DEMAND_STYLE_THINSTRIP, pixels, nullptr) ||
        vips_image_generate(out.get(), StartSequence, Generate, StopSequence, pixels, job))
        throw HostError("cannot set up the adjustment: " + TakeVipsError("failed"));
    return out;
}

}  // namespace FilterSpace
