// Completing a host's settings tree: parameters chosen in the dialog (or left as they are), an
// output pin copied from the input pin, and the place where the output image will live.
#include <limits>
#include <memory>
#include <optional>

#include "contract/tree_keys.h"
#include "plugin/dialog_launcher.h"
#include "plugin/image_filter.h"
#include "plugin/output_buffers.h"
#include "sdk/last_error.h"
#include "sdk/record_check.h"
#include "settings/utf8.h"

namespace FilterSpace {
namespace {

intptr_t PinAddress(const xml_node& tree, std::u16string_view pin) {
    intptr_t address = 0;
    if (const xml_node* node = tree.XmlFindChild(pin)) {
        node->XmlGetChildIntPtrValueByName(keys::kData, address);
    }
    return address;
}

// A deep copy of the input pin, renamed, to become the tree's output pin: the output image
// gets the input's geometry.
std::unique_ptr<xml_node> CopyOfInputPin(xml_node& tree) {
    auto copy = tree.XmlFindChild(keys::kInputImage0)->Clone();
    copy->name = keys::kOutputImage0;
    copy->parent = &tree;
    return copy;
}

// A new output image of |Stride| x Height bytes for the copied pin, or null when it would be
// too large. The record check has made sure that it is not empty.
uint8_t* AllocateOutputImage(const xml_node& pin) {
    int32_t stride = 0, height = 0;
    pin.XmlGetChildValueByName(keys::kStride, stride);
    pin.XmlGetChildValueByName(keys::kHeight, height);
    const int64_t bytes = static_cast<int64_t>(stride) * height;
    if (bytes > std::numeric_limits<int32_t>::max() ||
        bytes < -static_cast<int64_t>(std::numeric_limits<int32_t>::max())) {
        SetLastErrorMessage("an output image of \"Stride\" " + std::to_string(stride) +
                            " x \"Height\" " + std::to_string(height) +
                            " bytes does not fit in a 32-bit size");
        return nullptr;
    }
    return AllocateOutputImageBuffer(stride, height);
}

// The returned tree's output pin is a copy of the input pin, so the record is checked, and the
// dialog previews, with the input's format on both sides (whatever output pin the host gave).
// Silent settings read no pixel, so a host may ask for them before it has the image (address 0);
// the dialog shows the image and needs it.
std::optional<std::string> FindProblemOfReturnedRun(filtersettings& f, bool silent) {
    f.outStride = f.inStride;
    f.outChannelCount = f.inChannelCount;
    f.outPixelSize = f.inPixelSize;
    f.outData = f.inData;
    return silent && f.inData == nullptr ? FindGeometryProblem(&f) : FindRecordProblem(&f);
}

void SetPinAddress(xml_node& pin, intptr_t address) {
    pin.XmlFindChild(keys::kData)->XmlSetIntPtrValue(address);
}

void WriteParameters(xml_node& tree, const filtersettings& f) {
    tree.XmlSetChildValueByName(keys::kBrightness, f.brightness);
    tree.XmlSetChildValueByName(keys::kContrast, f.contrast);
    tree.XmlSetChildValueByName(keys::kGamma, f.gamma);
    tree.XmlSetChildValueByName(keys::kSelector, f.selector);
    tree.XmlSetChildValueByName(keys::kVeloxExecutionSize, 1);
}

}  // namespace

intptr_t ImageFilter::CreateFilterSettings(const uint8_t* fs, bool silent) {
    if (!fs) {
        SetLastErrorMessage("no settings tree");
        return 0;
    }
    xml_node tree(fs);
    // Only a call that asked for a window shows the unusable output pin's box.
    std::u16string box;
    std::unique_ptr<filtersettings> record(XmlToMyStruct(&tree, true, silent ? nullptr : &box));
    if (!record) {
        if (!box.empty()) ShowMessageBox(ToUtf8(box));
        return 0;
    }
    if (const std::optional<std::string> problem = FindProblemOfReturnedRun(*record, silent)) {
        SetLastErrorMessage(*problem);
        return 0;
    }
    if (!silent) {
        const DialogResult answer = RunSettingsDialog(*record);
        if (answer == DialogResult::cancelled) SetLastResult(BCG_RESULT_CANCELLED);
        if (answer != DialogResult::applied) return 0;
    }

    int32_t run_local = 1;
    tree.XmlGetChildValueByName(keys::kRunLocal, run_local);
    const intptr_t input_address = PinAddress(tree, keys::kInputImage0);
    const intptr_t output_address = PinAddress(tree, keys::kOutputImage0);
    tree.XmlRemoveChildByName(keys::kOutputImage0);
    std::unique_ptr<xml_node> output = CopyOfInputPin(tree);
    uint8_t* allocated = nullptr;
    if (run_local == 0) {
        if (output_address != 0 && output_address != input_address) {
            SetPinAddress(*output, output_address);
        } else {
            allocated = AllocateOutputImage(*output);
            if (!allocated) return 0;
            SetPinAddress(*output, reinterpret_cast<intptr_t>(allocated));
        }
    }
    tree.children.push_back(std::move(output));
    WriteParameters(tree, *record);
    try {
        return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
    } catch (...) {
        ReleaseReturnedBuffer(reinterpret_cast<intptr_t>(allocated));
        throw;
    }
}

}  // namespace FilterSpace
