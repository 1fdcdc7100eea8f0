// Completing a host's settings tree: parameters chosen in the dialog (or left as they are), an
// output pin like the input pin, and the place where the output image will live.
#include <limits>
#include <memory>
#include <optional>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/sdk/record_check.h>
#include <bcgfilter/sdk/run_record.h>
#include <bcgfilter/settings/utf8.h>
#include "dialog_launcher.h"
#include "image_filter.h"
#include "output_buffers.h"

namespace FilterSpace {
namespace {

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

// Where the output image lives: in place, over the input's pixels, unless the host runs the
// filter elsewhere (Run_Local 0); then in the host's own distinct buffer, or a new one of the
// filter's. False when the new one would be too large.
bool PlaceOutputImage(xml_node& output, intptr_t input_address, bool run_local,
                      uint8_t*& allocated) {
    const intptr_t given = AddressValue(output, keys::kData);
    intptr_t address = input_address;
    if (!run_local) {
        address = given;
        if (given == 0 || given == input_address) {
            allocated = AllocateOutputImage(output);
            if (!allocated) return false;
            address = reinterpret_cast<intptr_t>(allocated);
        }
    }
    hostkit::SetAddress(output, keys::kData, reinterpret_cast<const void*>(address));
    return true;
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
    const intptr_t input_address =
        AddressValue(*tree.XmlFindChild(keys::kInputImage0), keys::kData);
    uint8_t* allocated = nullptr;
    if (!PlaceOutputImage(SetOutputPinLikeInput(tree), input_address, run_local != 0, allocated))
        return 0;
    WriteParameters(tree, *record);
    try {
        return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
    } catch (...) {
        ReleaseReturnedBuffer(reinterpret_cast<intptr_t>(allocated));
        throw;
    }
}

}  // namespace FilterSpace
