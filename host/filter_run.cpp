#include "filter_run.h"

#include <cstring>
#include <memory>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/host/abort_signal.h>
#include <bcgfilter/hostkit/mask_blend.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/settings/utf8.h>

namespace keys = FilterSpace::keys;

namespace bcg {

namespace {

using hostkit::SetAddress;
using hostkit::SetNumber;

// A plug-in that treats the colour bytes alike but for its channel switches takes pixels that
// hold red first with the switches of byte 0 and byte 2 exchanged: the same result as reordering
// every pixel before and after.
void ExchangeSwitches(xml_node& tree, const RunRequest& request) {
    if (!request.redFirst || !request.taken || !request.taken->description) return;
    for (const hostkit::ParameterDescription& p : request.taken->description->parameters) {
        xml_node* node = tree.XmlFindChild(FilterSpace::FromUtf8(p.key));
        int32_t value = 0;
        if (node && node->XmlGetIntValue(value))
            node->XmlSetIntValue(request.taken->RedFirstValue(p.key, value));
    }
}

void AddPinDescription(xml_node& root, std::u16string_view pin, VipsImage* pixels,
                       const void* data) {
    hostkit::AddPinDescription(root, pin, pixels->Xsize, pixels->Ysize,
                               static_cast<int64_t>(VIPS_IMAGE_SIZEOF_LINE(pixels)), pixels->Bands,
                               data);
}

std::unique_ptr<xml_node> InitialSettings(VipsImage* pixels, const RunRequest& request) {
    const void* data = request.dialog ? VIPS_IMAGE_ADDR(pixels, 0, 0) : nullptr;
    auto root = std::make_unique<xml_node>();
    AddPinDescription(*root, keys::kInputImage0, pixels, data);
    if (request.toneParameters) {
        for (const ToneParameter& range : kToneParameters)
            SetNumber(*root, range.key, request.params.*range.field);
    }
    if (request.settings) {
        for (const auto& [key, value] : *request.settings)
            root->XmlSetChildValueByName(FilterSpace::FromUtf8(key), FilterSpace::FromUtf8(value),
                                         false);
    }
    ExchangeSwitches(*root, request);
    // "Run_Local" 1: the output lives where the host puts it; each strip names its own.
    SetNumber(*root, keys::kRunLocal, 1);
    AddPinDescription(*root, keys::kOutputImage0, pixels, data);
    if (request.mask) SetAddress(root->XmlAddTag(keys::kMask), keys::kData, request.mask->data());
    return root;
}

// What every region of one adjusted image shares.
struct FilterJob {
    const Plugin& plugin;
    std::unique_ptr<xml_node> settings;  // the completed tree; each strip sets its own pins
    const std::vector<uint8_t>* mask;    // bits of the whole image, or null
    const std::vector<uint8_t>* blend;   // soft mask values of the whole image, or null
    ReadFailure& failure;
    ImageRef input;    // kept alive as long as the adjusted image
    bool swapRedBlue;  // the pixels hold red first, the plug-in wants blue first
    // failure's warningsOwner, kept with the job: libvips' workers read it, and libvips orders
    // their ends with the job's life in ways ThreadSanitizer cannot see into.
    const void* warningsOwner;
};

void NoteReadFailure(ReadFailure& failure) {
    const std::string reason = FirstVipsError("cannot decode");
    std::lock_guard lock(failure.mutex);
    if (failure.reason.empty()) failure.reason = reason;
}

// Per thread: the input region, the mask bits of the current region and a copy of the completed
// tree whose pins and mask are set for each region.
struct FilterSequence {
    VipsRegion* input = nullptr;
    std::vector<uint8_t> mask;
    std::vector<uint8_t> blueFirst;  // the region's input reordered, for swapRedBlue
    std::unique_ptr<xml_node> settings;
};

void* StartSequence(VipsImage* out, void* a, void* b) {
    auto* sequence = new FilterSequence;
    sequence->input = vips_region_new(static_cast<VipsImage*>(a));
    sequence->settings = static_cast<const FilterJob*>(b)->settings->Clone();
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

void SetPin(xml_node& settings, std::u16string_view pin, const VipsRect& r, int64_t stride,
            const void* data) {
    xml_node* node = settings.XmlFindChild(pin);
    SetNumber(*node, keys::kWidth, r.width);
    SetNumber(*node, keys::kHeight, r.height);
    SetNumber(*node, keys::kStride, stride);
    SetAddress(*node, keys::kData, data);
}

void SetPin(xml_node& settings, std::u16string_view pin, VipsRegion* region, const VipsRect& r) {
    SetPin(settings, pin, r, static_cast<int64_t>(VIPS_REGION_LSKIP(region)),
           VIPS_REGION_ADDR(region, r.left, r.top));
}

// Exchanges bytes 0 and 2 of each pixel of `bands` bytes from `from` into `to` (which may be
// `from`).
void SwapRedBlueRow(const uint8_t* from, uint8_t* to, int pixels, int bands) {
    for (int x = 0; x < pixels; ++x, from += bands, to += bands) {
        const uint8_t first = from[0], third = from[2];
        if (to != from) std::memcpy(to, from, static_cast<size_t>(bands));
        to[0] = third;
        to[2] = first;
    }
}

// The output region starts as the input's bytes, so that the plug-in's untouched bytes keep
// them; for swapRedBlue the plug-in reads a blue-first copy, which the output starts as.
void PrepareRegion(FilterSequence& sequence, VipsRegion* out, const VipsRect& r, bool swap) {
    const size_t rowBytes = VIPS_REGION_SIZEOF_LINE(out);
    if (swap) sequence.blueFirst.resize(rowBytes * r.height);
    for (int y = 0; y < r.height; ++y) {
        const auto* in = static_cast<const uint8_t*>(
            static_cast<void*>(VIPS_REGION_ADDR(sequence.input, r.left, r.top + y)));
        auto* to =
            static_cast<uint8_t*>(static_cast<void*>(VIPS_REGION_ADDR(out, r.left, r.top + y)));
        if (swap) {
            uint8_t* copy = sequence.blueFirst.data() + y * rowBytes;
            SwapRedBlueRow(in, copy, r.width, out->im->Bands);
            in = copy;
        }
        std::memcpy(to, in, rowBytes);
    }
    if (swap)
        SetPin(*sequence.settings, keys::kInputImage0, r, static_cast<int64_t>(rowBytes),
               sequence.blueFirst.data());
    else
        SetPin(*sequence.settings, keys::kInputImage0, sequence.input, r);
}

void SetPinOfImage(xml_node& settings, std::u16string_view pin, VipsImage* image,
                   const VipsRect& r) {
    xml_node* node = settings.XmlFindChild(pin);
    SetNumber(*node, keys::kWidth, r.width);
    SetNumber(*node, keys::kHeight, r.height);
    SetNumber(*node, keys::kStride, static_cast<int64_t>(VIPS_IMAGE_SIZEOF_LINE(image)));
    SetAddress(*node, keys::kData, VIPS_IMAGE_ADDR(image, r.left, r.top));
}

// The adjusted pixels of out's valid rectangle blended into the input's by the soft mask
// values of the whole image, which is width pixels wide.
void BlendRegion(const std::vector<uint8_t>& blend, int width, VipsRegion* input, VipsRegion* out) {
    const VipsRect& r = out->valid;
    const int bytes = VIPS_IMAGE_SIZEOF_PEL(out->im);
    for (int y = r.top; y < r.top + r.height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(VIPS_REGION_ADDR(out, r.left, y));
        hostkit::BlendRow(reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(input, r.left, y)), row,
                          blend.data() + static_cast<size_t>(y) * width + r.left, row,
                          static_cast<size_t>(r.width), bytes);
    }
}

int Generate(VipsRegion* out, void* data, void*, void* b, gboolean*) {
    auto* sequence = static_cast<FilterSequence*>(data);
    const auto* job = static_cast<const FilterJob*>(b);
    const VipsRect& r = out->valid;
    OwnWarnings(job->warningsOwner);  // the decoder may run on this thread
    if (vips_region_prepare(sequence->input, &r)) {
        NoteReadFailure(job->failure);
        return -1;
    }
    xml_node& settings = *sequence->settings;
    PrepareRegion(*sequence, out, r, job->swapRedBlue);
    SetPin(settings, keys::kOutputImage0, out, r);
    if (job->mask) {
        CutMask(*job->mask, job->input->Xsize, r, sequence->mask);
        SetAddress(*settings.XmlFindChild(keys::kMask), keys::kData, sequence->mask.data());
    }
    try {
        job->plugin.ExecuteFilter(settings);
    } catch (const std::exception& e) {
        vips_error("bcg", "%s", e.what());
        return -1;
    }
    if (job->swapRedBlue) {
        for (int y = 0; y < r.height; ++y) {
            auto* row =
                static_cast<uint8_t*>(static_cast<void*>(VIPS_REGION_ADDR(out, r.left, r.top + y)));
            SwapRedBlueRow(row, row, r.width, out->im->Bands);
        }
    }
    // The blend reads the input as the file has it, so it follows the swap back.
    if (job->blend) BlendRegion(*job->blend, job->input->Xsize, sequence->input, out);
    return 0;
}

void CheckOutputPin(const Plugin& plugin, const xml_node& settings) {
    if (!settings.XmlFindChild(keys::kOutputImage0))
        throw HostError(plugin.Path() + ": CreateFilterSettings returned no OutputImage0");
}

}  // namespace

std::unique_ptr<xml_node> CompleteSettings(const Plugin& plugin, VipsImage* pixels,
                                           const RunRequest& request) {
    const std::unique_ptr<xml_node> initial = InitialSettings(pixels, request);
    std::unique_ptr<xml_node> settings;
    if (request.dialog) {
        DefaultSignals signalsEndTheDialog;
        settings = plugin.CreateFilterSettings(*initial, false);
    } else {
        settings = plugin.CreateFilterSettings(*initial, true);
    }
    if (!settings) throw DialogCancelled("settings dialog cancelled; nothing written");
    CheckOutputPin(plugin, *settings);
    // Strips are adjusted on libvips' threads, each by one call on one thread.
    SetNumber(*settings, keys::kVeloxEnabled, 0);
    return settings;
}

std::unique_ptr<xml_node> SettingsAsChosen(const xml_node& settings, const RunRequest& request) {
    std::unique_ptr<xml_node> chosen = settings.Clone();
    ExchangeSwitches(*chosen, request);
    return chosen;
}

ImageRef FilteredWholeImage(const Plugin& plugin, const xml_node& settings, VipsImage* pixels,
                            const std::vector<uint8_t>* blend) {
    // The output starts as a copy of the input, so that the bytes the plug-in does not write
    // (masked-out pixels) keep the input's values, as with strips.
    VipsImage* lazy = nullptr;
    if (vips_copy(pixels, &lazy, nullptr))
        throw HostError("cannot set up the adjustment: " + TakeVipsError("failed"));
    ImageRef out(vips_image_copy_memory(lazy));
    g_object_unref(lazy);
    if (!out) throw HostError("cannot set up the adjustment: " + TakeVipsError("out of memory"));
    const std::unique_ptr<xml_node> run = settings.Clone();
    const VipsRect whole{0, 0, pixels->Xsize, pixels->Ysize};
    SetPinOfImage(*run, keys::kInputImage0, pixels, whole);
    SetPinOfImage(*run, keys::kOutputImage0, out.get(), whole);
    SetNumber(*run, keys::kVeloxEnabled, 1);
    int32_t abort = 0;
    const AbortFlagBinding binding(abort);
    SetAddress(*run, keys::kVeloxKillSignal, &abort);
    plugin.ExecuteFilter(*run);
    if (blend) {
        const size_t bytes = VIPS_IMAGE_SIZEOF_PEL(pixels);
        for (int y = 0; y < pixels->Ysize; ++y) {
            auto* row = reinterpret_cast<uint8_t*>(VIPS_IMAGE_ADDR(out.get(), 0, y));
            hostkit::BlendRow(reinterpret_cast<const uint8_t*>(VIPS_IMAGE_ADDR(pixels, 0, y)), row,
                              blend->data() + static_cast<size_t>(y) * pixels->Xsize, row,
                              static_cast<size_t>(pixels->Xsize), static_cast<int>(bytes));
        }
    }
    return out;
}

ImageRef FilteredImage(const Plugin& plugin, const xml_node& settings, VipsImage* pixels,
                       const std::vector<uint8_t>* mask, const std::vector<uint8_t>* blend,
                       ReadFailure& failure, bool swapRedBlue) {
    ImageRef out(vips_image_new());
    auto* job = new FilterJob{plugin,
                              settings.Clone(),
                              mask,
                              blend,
                              failure,
                              ImageRef(static_cast<VipsImage*>(g_object_ref(pixels))),
                              swapRedBlue && pixels->Bands >= 3,
                              failure.warningsOwner};
    g_object_set_data_full(G_OBJECT(out.get()), "bcg-filter-job", job,
                           [](gpointer p) { delete static_cast<FilterJob*>(p); });
    if (vips_image_pipelinev(out.get(), VIPS_DEMAND_STYLE_THINSTRIP, pixels, nullptr) ||
        vips_image_generate(out.get(), StartSequence, Generate, StopSequence, pixels, job))
        throw HostError("cannot set up the adjustment: " + TakeVipsError("failed"));
    return out;
}

}  // namespace bcg
