// Reading a whole settings tree into the flat record of one run: the SDK's reading of the run,
// then the tone parameters.
#include <memory>
#include <string>

#include <bcgfilter/contract/tone_parameters.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/sdk/run_record.h>
#include "image_filter.h"

namespace FilterSpace {
namespace {

// The text of the message box a caller that shows windows puts up for an unusable output pin.
std::u16string BoxText(OutputPinFault fault, bool creating) {
    switch (fault) {
        case OutputPinFault::missing:
            return u"XmlToMyStruct - 1 - False";
        case OutputPinFault::incomplete:
            return creating ? u"XmlToMyStruct - 2 - True" : u"XmlToMyStruct - 2 - False";
        case OutputPinFault::none:
            break;
    }
    return {};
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

}  // namespace

filtersettings* ImageFilter::XmlToMyStruct(xml_node* fs, bool creating, std::u16string* box) {
    if (!fs) {
        SetLastErrorMessage("no settings tree");
        return nullptr;
    }
    try {
        // A point filter: the output may be the top left of the input.
        auto f = std::make_unique<filtersettings>(
            ReadRunRecord(*fs, {.outputMayBeSmaller = true, .inputStandsInForOutput = creating}));
        ReadParameters(*fs, *f);
        return f.release();
    } catch (const RecordError& e) {
        SetLastErrorMessage(e.what());
        if (box) *box = BoxText(e.outputPin, creating);
        return nullptr;
    }
}

}  // namespace FilterSpace
