// Reading a whole settings tree into the flat record of one run.
#include <memory>
#include <optional>
#include <string>

#include "contract/tone_parameters.h"
#include "contract/tree_keys.h"
#include "plugin/image_filter.h"
#include "sdk/last_error.h"
#include "sdk/record_check.h"

namespace FilterSpace {
namespace {

// The keys of a pin in the order GetOneImageSetting reads them: code 10 is the first.
constexpr const char* kPinKeys[] = {"Width",       "Height",       "Stride",    "Packed",
                                    "Interleaved", "ChannelCount", "PixelSize", "Data"};

// An unusable output pin: the reason names the pin and the key; `box` takes the text of the
// message box for a caller that shows one.
void ReportUnusableOutputPin(std::string_view why, const char16_t* box_text, std::u16string* box) {
    SetLastErrorMessage(why);
    if (box) *box = box_text;
}

intptr_t AddressValue(const xml_node& fs, std::u16string_view tag) {
    intptr_t address = 0;
    fs.XmlGetChildIntPtrValueByName(tag, address);
    return address;
}

template <typename T>
T* AddressOf(const xml_node& fs, std::u16string_view tag) {
    return reinterpret_cast<T*>(AddressValue(fs, tag));
}

void ReadParameters(xml_node& fs, filtersettings& f) {
    ToneParams read;
    // The table's member pointers fill ToneParams, and the lines after the loop copy it by hand: a
    // parameter added to the table needs a line there to reach the record.
    for (const ToneParameter& p : kToneParameters) {
        // This call can write to the tree, so fs is not const here as it is in ReadRunControl().
        fs.XmlSetChildValueByName(p.key, p.fallback, true);
        fs.XmlGetChildValueByName(p.key, read.*p.field);
    }
    f.brightness = read.brightness;
    f.contrast = read.contrast;
    f.gamma = read.gamma;
    f.selector = read.selector;
}

// The record keeps bare addresses taken from the tree, so the counters and the kill flag must
// outlive the run.
void ReadRunControl(const xml_node& fs, filtersettings& f) {
    f.processingSizePtr = AddressOf<int32_t>(fs, keys::kProcessingSize);
    f.processedPtr = AddressOf<int32_t>(fs, keys::kProcessingPtr);
    f.multiCoreEnabled = 0;
    fs.XmlGetChildValueByName(keys::kVeloxEnabled, f.multiCoreEnabled);
    f.killSignalPtr = AddressOf<int32_t>(fs, keys::kVeloxKillSignal);
    f.executionSize = 1;
    fs.XmlGetChildValueByName(keys::kVeloxExecutionSize, f.executionSize);
}

}  // namespace

// Returns a record the caller owns, or null with the reason left as the last error; box is filled
// only when the output pin is unusable.
filtersettings* ImageFilter::XmlToMyStruct(xml_node* fs, bool creating, std::u16string* box) {
    const xml_node* input = fs ? fs->XmlFindChild(keys::kInputImage0) : nullptr;
    if (!input) {
        SetLastErrorMessage("the settings tree has no \"InputImage0\"");
        return nullptr;
    }
    auto f = std::make_unique<filtersettings>();
    int32_t packed = 0, interleaved = 0;
    if (GetOneImageSetting(input, f->width, f->height, f->inStride, packed, interleaved,
                           f->inChannelCount, f->inPixelSize, f->inData) != 0) {
        SetLastErrorMessage("\"InputImage0\" is incomplete");
        return nullptr;
    }
    // The output read below overwrites width and height, so the input's size is saved for the
    // comparison: with a 640x480 input and a 320x240 output, FindPinSizeProblem() gets 640, 480,
    // 320, 240.
    const int32_t inWidth = f->width, inHeight = f->height;
    const xml_node* output = fs->XmlFindChild(keys::kOutputImage0);
    if (!output && !creating) {
        ReportUnusableOutputPin("OutputImage0 is missing", u"XmlToMyStruct - 1 - False", box);
        return nullptr;
    }
    // While creating, a tree without an output pin has its input read again, so outStride,
    // outPixelSize and outData equal the input's and the sizes agree.
    if (const int32_t code =
            GetOneImageSetting(output ? output : input, f->width, f->height, f->outStride, packed,
                               interleaved, f->outChannelCount, f->outPixelSize, f->outData);
        code != 0) {
        // Code 12 picks kPinKeys[2] and gives "OutputImage0: Stride is missing"; the index holds
        // only for codes 10 to 17.
        ReportUnusableOutputPin(
            std::string("OutputImage0: ") + kPinKeys[code - 10] + " is missing",
            creating ? u"XmlToMyStruct - 2 - True" : u"XmlToMyStruct - 2 - False", box);
        return nullptr;
    }
    if (const std::optional<std::string> problem =
            FindPinSizeProblem(inWidth, inHeight, f->width, f->height)) {
        SetLastErrorMessage(*problem);
        return nullptr;
    }
    // Starts null, so the record's mask is defined even if GetMaskPtr() writes nothing.
    uint8_t* mask = nullptr;
    GetMaskPtr(fs, mask);
    f->mask = mask;
    ReadParameters(*fs, *f);
    ReadRunControl(*fs, *f);
    return f.release();
}

}  // namespace FilterSpace
