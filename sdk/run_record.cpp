/*
 * Reads a host's settings tree into the flat record a run works on, and can give the tree an
 * output pin modelled on its input. A pin is found, read whole and checked against the other
 * before the record is filled. A pin that cannot be used ends the reading with a RecordError,
 * while the mask, the host's counters and the execution settings may be absent and then keep their
 * defaults. Addresses become pointers here but are not followed.
 */
#include <bcgfilter/sdk/run_record.h>

#include <optional>
#include <string>
#include <utility>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/sdk/image_filter_base.h>
#include <bcgfilter/sdk/record_check.h>
#include <bcgfilter/settings/utf8.h>

namespace FilterSpace {
namespace {

// The keys of a pin in the order GetOneImageSetting reads them: code 10 is the first.
constexpr const char* kPinKeys[] = {"Width",       "Height",       "Stride",    "Packed",
                                    "Interleaved", "ChannelCount", "PixelSize", "Data"};

// Packed and interleaved have no place in the record that ReadRunRecord fills; they are read so
// that SetOutputPinLikeInput can pass them on.
struct Pin {
    int32_t width = 0, height = 0, stride = 0, packed = 0, interleaved = 0;
    int32_t channels = 0, pixelSize = 0;
    uint8_t* data = nullptr;
};

// Only the output pin's faults are marked, so a catcher can tell a missing or incomplete output
// pin from a broken input.
OutputPinFault FaultOf(std::u16string_view name, OutputPinFault fault) {
    return name == keys::kOutputImage0 ? fault : OutputPinFault::none;
}

Pin ReadPin(const xml_node& pin, std::u16string_view name) {
    Pin p;
    const int32_t code =
        ImageFilterBase::GetOneImageSetting(&pin, p.width, p.height, p.stride, p.packed,
                                            p.interleaved, p.channels, p.pixelSize, p.data);
    // The node is never null here, so a failure code lies between 10 and 17 and the index stays
    // inside kPinKeys. Code 12, for example, names "Stride".
    if (code != 0)
        throw RecordError(ToUtf8(name) + ": " + kPinKeys[code - 10] + " is missing",
                          FaultOf(name, OutputPinFault::incomplete));
    return p;
}

const xml_node& FindPin(const xml_node& tree, std::u16string_view name) {
    const xml_node* pin = tree.XmlFindChild(name);
    if (!pin)
        throw RecordError(ToUtf8(name) + " is missing", FaultOf(name, OutputPinFault::missing));
    return *pin;
}

// A missing key gives a null pointer, meaning the host offers no such counter or flag.
int32_t* HostInt(const xml_node& tree, std::u16string_view key) {
    return reinterpret_cast<int32_t*>(AddressValue(tree, key));
}

// An input of 100 × 50 with an output of 80 × 50 passes only when the output may be smaller. The
// error carries no pin fault, because the pin itself is complete.
void CheckOutputSize(const Pin& in, const Pin& out, RecordReading how) {
    if (how.outputMayBeSmaller) {
        if (std::optional<std::string> problem =
                FindPinSizeProblem(in.width, in.height, out.width, out.height))
            throw RecordError(*problem);
    } else if (out.width != in.width || out.height != in.height) {
        throw RecordError("\"OutputImage0\" is " + std::to_string(out.width) + " × " +
                          std::to_string(out.height) + ", the input " + std::to_string(in.width) +
                          " × " + std::to_string(in.height) + ": the filter keeps the size");
    }
}

}  // namespace

intptr_t AddressValue(const xml_node& node, std::u16string_view key) {
    intptr_t address = 0;
    // The result is ignored on purpose: a missing key leaves the 0 set above.
    node.XmlGetChildIntPtrValueByName(key, address);
    return address;
}

filtersettings ReadRunRecord(const xml_node& tree, RecordReading how) {
    const Pin in = ReadPin(FindPin(tree, keys::kInputImage0), keys::kInputImage0);
    const xml_node* outPin = tree.XmlFindChild(keys::kOutputImage0);
    const Pin out = outPin || !how.inputStandsInForOutput
                        ? ReadPin(FindPin(tree, keys::kOutputImage0), keys::kOutputImage0)
                        : in;
    CheckOutputSize(in, out, how);
    filtersettings f{};
    // The output's size is the one to compute. A larger input is still walked correctly, since its
    // rows are found by its own stride.
    f.width = out.width;
    f.height = out.height;
    f.inStride = in.stride;
    f.inChannelCount = in.channels;
    f.inPixelSize = in.pixelSize;
    f.inData = in.data;
    f.outStride = out.stride;
    f.outChannelCount = out.channels;
    f.outPixelSize = out.pixelSize;
    f.outData = out.data;
    if (const xml_node* mask = tree.XmlFindChild(keys::kMask))
        f.mask = reinterpret_cast<uint8_t*>(AddressValue(*mask, keys::kData));
    f.processedPtr = HostInt(tree, keys::kProcessingPtr);
    f.processingSizePtr = HostInt(tree, keys::kProcessingSize);
    f.killSignalPtr = HostInt(tree, keys::kVeloxKillSignal);
    tree.XmlGetChildValueByName(keys::kVeloxEnabled, f.multiCoreEnabled);
    // Set before the read, so that 1 remains when the key is missing; the multi-core switch
    // likewise keeps the 0 from the initialisation above.
    f.executionSize = 1;
    tree.XmlGetChildValueByName(keys::kVeloxExecutionSize, f.executionSize);
    return f;
}

// Everything needed from the input and the host's output pin is read first, and the tree is
// changed only at the end, so an error about the input pin leaves it as it was.
xml_node& SetOutputPinLikeInput(xml_node& tree) {
    const xml_node& input = FindPin(tree, keys::kInputImage0);
    const Pin in = ReadPin(input, keys::kInputImage0);
    const xml_node* given = tree.XmlFindChild(keys::kOutputImage0);
    const auto* address =
        reinterpret_cast<const void*>(given ? AddressValue(*given, keys::kData) : 0);
    auto pin = std::make_unique<xml_node>();
    pin->name = keys::kOutputImage0;
    pin->parent = &tree;
    xml_node& bits =
        hostkit::WritePinDescription(*pin, input.XmlGetChildStringValueByName(keys::kPinName),
                                     {in.width, in.height, in.stride, in.packed, in.interleaved,
                                      in.channels, in.pixelSize, address});
    // The channel nodes are cloned because each pin owns its children; a clone must have its
    // parent pointed at the new node.
    if (const xml_node* inputBits = input.XmlFindChild(keys::kChannelsBitAllocation))
        for (const auto& channel : inputBits->children) {
            auto copy = channel->Clone();
            copy->parent = &bits;
            bits.children.push_back(std::move(copy));
        }
    // From here on the pointer to the host's pin must not be used; its address was taken above.
    tree.XmlRemoveChildByName(keys::kOutputImage0);
    tree.children.push_back(std::move(pin));
    return *tree.children.back();
}

}  // namespace FilterSpace
