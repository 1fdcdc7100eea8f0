#include "host/filter_run.h"

#include "host/abort_signal.h"
#include "host/progress_bar.h"

namespace FilterSpace {

namespace {

HostNode InitialSettings(const HostImage& input, const QImage& output, const RunRequest& request) {
    HostNode root;
    root.children.push_back(PinDescription("InputImage0", input, input.image.constBits()));
    for (const ParamRange& range : kParamRanges)
        root.Set(range.key, request.params.*range.field);
    root.Set("Run_Local", 0);
    root.children.push_back(PinDescription("OutputImage0", input, output.constBits()));
    if (request.mask) root.Add("Mask").Set("Data", AddressText(request.mask->data()));
    return root;
}

void CheckOutputBuffer(const Plugin& plugin, const HostNode& settings, const QImage& output) {
    const HostNode* pin = settings.Find("OutputImage0");
    const auto data = pin ? pin->Int("Data") : std::nullopt;
    if (data != reinterpret_cast<intptr_t>(output.constBits()))
        throw HostError(plugin.Path() + ": CreateFilterSettings did not keep bcg's output image");
}

HostNode CompleteSettings(const Plugin& plugin, const HostImage& input, const QImage& output,
                          const RunRequest& request) {
    const HostNode initial = InitialSettings(input, output, request);
    std::optional<HostNode> settings;
    if (request.dialog) {
        DefaultSignals signalsEndTheDialog;
        settings = plugin.CreateFilterSettings(initial, false);
    } else {
        settings = plugin.CreateFilterSettings(initial, true);
    }
    if (!settings) throw DialogCancelled("settings dialog cancelled; nothing written");
    CheckOutputBuffer(plugin, *settings, output);
    return std::move(*settings);
}

void Execute(const Plugin& plugin, HostNode settings, const RunRequest& request) {
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t done = 0;
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t total = 0;
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t abort = 0;
    settings.Set("Processing_Ptr", AddressText(&done));
    settings.Set("Processing_Size", AddressText(&total));
    settings.Set("Velox!Enabled", request.multiCore ? 1 : 0);
    settings.Set("Velox!KillSignal", AddressText(&abort));
    AbortFlagBinding signalsAbort(abort);
    ProgressBar bar(request.progress, request.label, done, total);
    plugin.ExecuteFilter(settings);
    bar.Finish(request.keepProgressLine && !Interrupted());
}

}  // namespace

HostNode PinDescription(const char* pin, const HostImage& image, const uchar* data) {
    HostNode node{pin, {}, {}, {}};
    node.Set("PinName", std::string_view(pin) == "InputImage0" ? "Input" : "Output");
    node.Set("Width", image.image.width());
    node.Set("Height", image.image.height());
    node.Set("Stride", image.image.bytesPerLine());
    node.Set("Packed", 1);
    node.Set("Interleaved", 1);
    node.Set("ChannelCount", image.channels);
    node.Set("PixelSize", image.channels * 8);
    node.Set("Data", AddressText(data));
    HostNode& bits = node.Add("ChannelsBitAllocation");
    for (int channel = 0; channel < image.channels; ++channel)
        bits.Add("Channel" + std::to_string(channel), "8");
    return node;
}

RunResult RunFilter(const Plugin& plugin, const HostImage& input, const RunRequest& request) {
    // Masked-out pixels and the alpha byte are never written by the plug-in: they keep the
    // input's values because the output starts as a copy of it.
    RunResult result{input.image.copy(), {}};
    if (result.output.isNull()) throw HostError("not enough memory for the output image");
    result.settings = CompleteSettings(plugin, input, result.output, request);
    Execute(plugin, result.settings, request);
    return result;
}

}  // namespace FilterSpace
