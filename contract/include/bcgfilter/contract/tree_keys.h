// The keys of the settings tree that hosts and filters agree on, each written once here.
#pragma once

namespace FilterSpace::keys {

// The pins and their description.
inline constexpr char16_t kInputImageCount[] = u"InputImageCount";
inline constexpr char16_t kOutputImageCount[] = u"OutputImageCount";
inline constexpr char16_t kInputImage0[] = u"InputImage0";
inline constexpr char16_t kOutputImage0[] = u"OutputImage0";
inline constexpr char16_t kPinName[] = u"PinName";
// The values of kPinName.
inline constexpr char16_t kInput[] = u"Input";
inline constexpr char16_t kOutput[] = u"Output";
inline constexpr char16_t kWidth[] = u"Width";
inline constexpr char16_t kHeight[] = u"Height";
inline constexpr char16_t kStride[] = u"Stride";
inline constexpr char16_t kPacked[] = u"Packed";
inline constexpr char16_t kInterleaved[] = u"Interleaved";
inline constexpr char16_t kChannelCount[] = u"ChannelCount";
inline constexpr char16_t kPixelSize[] = u"PixelSize";
inline constexpr char16_t kData[] = u"Data";
inline constexpr char16_t kChannelsBitAllocation[] = u"ChannelsBitAllocation";
// Followed by the channel's number: "Channel0", "Channel1", ...
inline constexpr char16_t kChannelPrefix[] = u"Channel";
inline constexpr char16_t kMask[] = u"Mask";

// The tone filter's parameters.
inline constexpr char16_t kBrightness[] = u"Brightness";
inline constexpr char16_t kContrast[] = u"Contrast";
inline constexpr char16_t kGamma[] = u"Gamma";
inline constexpr char16_t kSelector[] = u"Selector";

// The run: the multi-core machinery's switches, the host's progress counter and abort flag.
inline constexpr char16_t kVeloxPrefix[] = u"Velox!";
inline constexpr char16_t kVeloxEnabled[] = u"Velox!Enabled";
inline constexpr char16_t kVeloxExecutionSize[] = u"Velox!ExecutionSize";
inline constexpr char16_t kVeloxKillSignal[] = u"Velox!KillSignal";
inline constexpr char16_t kProcessingPtr[] = u"Processing_Ptr";
inline constexpr char16_t kProcessingSize[] = u"Processing_Size";
inline constexpr char16_t kRunLocal[] = u"Run_Local";

// A filter's description of itself (GetFilterDescription in bcgfilter.h) and the values of
// its keys.
inline constexpr char16_t kFilterDescription[] = u"FilterDescription";
inline constexpr char16_t kKind[] = u"Kind";
inline constexpr char16_t kKindPoint[] = u"Point";
inline constexpr char16_t kKindNeighbourhood[] = u"Neighbourhood";
inline constexpr char16_t kKindWholeImage[] = u"WholeImage";
inline constexpr char16_t kReachKey[] = u"ReachKey";
inline constexpr char16_t kTabulable[] = u"Tabulable";
inline constexpr char16_t kByteOrder[] = u"ByteOrder";
inline constexpr char16_t kBlueFirst[] = u"BlueFirst";
inline constexpr char16_t kRedFirst[] = u"RedFirst";
inline constexpr char16_t kAnyOrder[] = u"Any";
inline constexpr char16_t kChannelCounts[] = u"ChannelCounts";
inline constexpr char16_t kCount[] = u"Count";
inline constexpr char16_t kParameters[] = u"Parameters";
inline constexpr char16_t kParameter[] = u"Parameter";
inline constexpr char16_t kKey[] = u"Key";
inline constexpr char16_t kType[] = u"Type";
inline constexpr char16_t kTypeInteger[] = u"Integer";
inline constexpr char16_t kTypeBoolean[] = u"Boolean";
inline constexpr char16_t kTypeChannelSet[] = u"ChannelSet";
inline constexpr char16_t kMinimum[] = u"Minimum";
inline constexpr char16_t kMaximum[] = u"Maximum";
inline constexpr char16_t kDefault[] = u"Default";
inline constexpr char16_t kStep[] = u"Step";
inline constexpr char16_t kLabel[] = u"Label";
inline constexpr char16_t kDescription[] = u"Description";
inline constexpr char16_t kSwitches[] = u"Switches";
inline constexpr char16_t kSwitch[] = u"Switch";
inline constexpr char16_t kBit[] = u"Bit";
inline constexpr char16_t kByte[] = u"Byte";

// The roots of the formats answer and of a settings file.
inline constexpr char16_t kSupportedFormats[] = u"SupportedFormats";
inline constexpr char16_t kFilterSettings[] = u"FilterSettings";

}  // namespace FilterSpace::keys
