/*
 * Filters each frame in place in the host's output buffer. Update copies the frame there, with red
 * and blue exchanged if the plug-in wants blue first, takes a tree from RunSettings, points both
 * pins at the buffer and executes. RunSettings keeps the tree the plug-in completed and reuses it
 * while the parameters map to the same integers. The mutex covers the values and the kept trees
 * but not the run, so overlapping calls can filter at the same time.
 */
#include "frame_filter.h"

#include <cstring>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>

namespace bcgfrei0r {

namespace {

namespace keys = FilterSpace::keys;

constexpr int32_t kFrameChannels = 4;

std::unique_ptr<xml_node> ParameterTree(const ParameterList& parameters,
                                        const std::vector<double>& values) {
    auto tree = std::make_unique<xml_node>();
    WriteParameters(parameters, values, *tree);
    return tree;
}

// Compares direct children by name, value and position. That is enough for trees from
// ParameterTree, which writes the same keys in the same order each time.
bool SameParameters(const xml_node& a, const xml_node& b) {
    if (a.children.size() != b.children.size()) return false;
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (a.children[i]->name != b.children[i]->name ||
            a.children[i]->value != b.children[i]->value)
            return false;
    }
    return true;
}

void SetData(xml_node& settings, std::u16string_view pin, const void* data) {
    // A tree without this pin is left as it is.
    if (xml_node* node = settings.XmlFindChild(pin)) hostkit::SetAddress(*node, keys::kData, data);
}

// Copies the frame with bytes 0 and 2 of each pixel exchanged; from may be to.
void CopyExchangingRedAndBlue(const uint32_t* from, uint32_t* to, size_t pixels) {
    const auto* in = reinterpret_cast<const uint8_t*>(from);
    auto* out = reinterpret_cast<uint8_t*>(to);
    for (size_t i = 0; i < pixels * 4; i += 4) {
        // Both bytes are read before either is written, which is what lets from and to be the same
        // buffer: 10 20 30 40 becomes 30 20 10 40.
        const uint8_t first = in[i], third = in[i + 2];
        out[i] = third;
        out[i + 1] = in[i + 1];
        out[i + 2] = first;
        out[i + 3] = in[i + 3];
    }
}

}  // namespace

FrameFilter::FrameFilter(std::shared_ptr<const LoadedFilter> filter, int32_t width, int32_t height)
    : filter_(std::move(filter)), width_(width), height_(height) {
    // One value per parameter in the same order, so a host's index serves both lists. It reads
    // filter_ because the argument has been moved from.
    for (const Frei0rParameter& p : filter_->Parameters())
        values_.push_back(DefaultValue(p));
}

void FrameFilter::SetValue(int index, double value) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && static_cast<size_t>(index) < values_.size()) values_[index] = value;
}

double FrameFilter::Value(int index) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && static_cast<size_t>(index) < values_.size()) return values_[index];
    return 0.0;
}

// Returns a clone because each Update writes its own buffer addresses into the tree. The lock is
// held while the plug-in completes the settings, so overlapping calls do not complete them twice.
std::unique_ptr<xml_node> FrameFilter::RunSettings() {
    std::lock_guard lock(mutex_);
    std::unique_ptr<xml_node> wanted = ParameterTree(filter_->Parameters(), values_);
    if (settings_ && SameParameters(*wanted, *settingsMadeFor_)) return settings_->Clone();
    // The tree every host starts from: the frame's geometry, the parameters, and the output
    // where the host puts it; the addresses are each frame's own.
    const std::unique_ptr<xml_node> initial = wanted->Clone();
    // Rows follow each other without padding: 1920 pixels make 7680 bytes.
    const int64_t stride = int64_t{width_} * kFrameChannels;
    hostkit::AddPinDescription(*initial, keys::kInputImage0, width_, height_, stride,
                               kFrameChannels, nullptr);
    initial->XmlSetChildValueByName(keys::kRunLocal, 1);
    hostkit::AddPinDescription(*initial, keys::kOutputImage0, width_, height_, stride,
                               kFrameChannels, nullptr);
    // If the plug-in throws below, no settings remain and the next frame asks it again.
    settings_.reset();
    settings_ = filter_->Plugin()->CreateFilterSettings(*initial, true);
    settings_->XmlSetChildValueByName(keys::kVeloxEnabled, 1);
    // wanted never received pins, only its clone did, so the next comparison sees parameters
    // alone.
    settingsMadeFor_ = std::move(wanted);
    return settings_->Clone();
}

void FrameFilter::Update(const uint32_t* inframe, uint32_t* outframe) {
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    const size_t bytes = pixels * 4;
    // Point filters may leave bytes as they were (the tone filter its fourth, alpha, and a
    // masked pixel whole): they adjust a copy of the frame in place.
    const bool exchange = filter_->Plugin() && filter_->ExchangeRedAndBlue();
    if (exchange)
        CopyExchangingRedAndBlue(inframe, outframe, pixels);
    else
        std::memcpy(outframe, inframe, bytes);
    // Without a plug-in exchange is false, so outframe already holds the unchanged frame.
    if (!filter_->Plugin()) return;
    try {
        const std::unique_ptr<xml_node> settings = RunSettings();
        SetData(*settings, keys::kInputImage0, outframe);
        SetData(*settings, keys::kOutputImage0, outframe);
        filter_->Plugin()->ExecuteFilter(*settings);
        if (exchange) CopyExchangingRedAndBlue(outframe, outframe, pixels);
    } catch (const std::exception& e) {
        Report(filter_->Name(), std::string(e.what()) + "; the frame passes unchanged");
        // The failed run may have left outframe exchanged or partly filtered, so the whole frame
        // is copied again.
        std::memcpy(outframe, inframe, bytes);
    }
}

}  // namespace bcgfrei0r
