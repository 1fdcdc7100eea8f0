// A plug-in of bcg's interface that writes known bytes: 10, 20, 30 into byte positions 0, 1, 2
// of every output pixel and 40 into position 3 of a four-channel one, so that a test can see in
// which order bcg hands colour bytes to plug-ins. Built with PROBE_TONE_KEYS it has the keys of
// the tone filter and describes itself as a point filter that wants blue first (and is given
// strips); without, it has one key "Level" and no description, as plug-ins made before
// descriptions (and is given whole images).
#include <cstdint>
#include <cstring>
#include <memory>

#include <bcgfilter.h>
#include <bcgfilter/settings/xml_node.h>

namespace {

using FilterSpace::xml_node;

const char16_t* const kKeys[] = {
#ifdef PROBE_TONE_KEYS
    u"Brightness", u"Contrast", u"Gamma", u"Selector"
#else
    u"Level"
#endif
};

intptr_t Marshalled(const xml_node& tree) {
    return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
}

int32_t IntOf(const xml_node& pin, const char16_t* key) {
    int32_t value = 0;
    pin.XmlGetChildValueByName(key, value);
    return value;
}

}  // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT int32_t GetAPIVersion() {
    return BCG_API_VERSION;
}
PROBE_EXPORT const char* GetFilterName() {
    return "Byte order probe";
}
PROBE_EXPORT const char* GetFilterGroupName() {
    return "Tests";
}
PROBE_EXPORT int32_t GetFilterVersion() {
    return 1;
}
PROBE_EXPORT bool CanLocalize() {
    return false;
}
PROBE_EXPORT intptr_t GetSupportedFormats() {
    return Marshalled(xml_node());
}
PROBE_EXPORT intptr_t CreateFilterSettings(const uint8_t* fs, bool) {
    xml_node tree(fs);
    for (const char16_t* key : kKeys)
        if (!tree.XmlFindChild(key)) tree.XmlSetChildValueByName(key, u"0", false);
    return Marshalled(tree);
}
PROBE_EXPORT bool ExecuteFilter(const uint8_t* fs) {
    const xml_node tree(fs);
    const xml_node* out = tree.XmlFindChild(u"OutputImage0");
    intptr_t data = 0;
    if (!out || !out->XmlGetChildIntPtrValueByName(u"Data", data) || !data) return false;
    const int32_t width = IntOf(*out, u"Width"), height = IntOf(*out, u"Height");
    const int32_t stride = IntOf(*out, u"Stride"), channels = IntOf(*out, u"ChannelCount");
    if (channels < 1 || channels > 4) return false;
    const uint8_t known[4] = {10, 20, 30, 40};
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(data) + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(row + static_cast<ptrdiff_t>(x) * channels, known, channels);
    }
    return true;
}
PROBE_EXPORT bool FilterCore(filtersettings*, int32_t, int32_t, int32_t, int32_t) {
    return false;
}
PROBE_EXPORT void ReleaseBuffer(intptr_t buffer) {
    delete[] reinterpret_cast<uint8_t*>(buffer);
}
PROBE_EXPORT const char* GetLastErrorMessage() {
    return "";
}

#ifdef PROBE_TONE_KEYS
PROBE_EXPORT intptr_t GetFilterDescription() {
    xml_node tree;
    tree.name = u"FilterDescription";
    tree.XmlSetChildValueByName(u"Kind", u"Point", false);
    tree.XmlSetChildValueByName(u"ByteOrder", u"BlueFirst", false);
    xml_node& parameters = tree.XmlAddTag(u"Parameters");
    for (const char16_t* key : kKeys) {
        xml_node& p = parameters.XmlAddTag(u"Parameter");
        p.XmlSetChildValueByName(u"Key", key, false);
        p.XmlSetChildValueByName(u"Type", u"Integer", false);
        p.XmlSetChildValueByName(u"Minimum", -1000);
        p.XmlSetChildValueByName(u"Maximum", 1000);
        p.XmlSetChildValueByName(u"Default", 0);
    }
    return Marshalled(tree);
}
#endif
