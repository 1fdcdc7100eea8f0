// The brightness/contrast/gamma filter: identity, supported formats and the three entry points.
// The exported C functions of bcgfilter.h are a thin layer over these (the SDK's entry-point
// macro, which also answers GetAPIVersion).
#pragma once

#include <cstdint>
#include <string>

#include <bcgfilter/sdk/image_filter_base.h>

namespace FilterSpace {

class ImageFilter : public ImageFilterBase {
public:
    static std::u16string GetFilterName();
    static std::u16string GetFilterGroupName();
    static int32_t GetFilterVersion();
    static bool CanLocalize();
    // Address of a new marshalled supported-formats tree.
    static intptr_t GetSupportedFormats();
    // Address of a new marshalled description tree: a tabulable point filter of four settings.
    static intptr_t GetFilterDescription();

    static intptr_t CreateFilterSettings(const uint8_t* fs, bool silent);
    static bool ExecuteFilter(const uint8_t* fs);
    static bool FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    // Frees a marshalled tree or an output image the filter returned; 0 is ignored.
    static void ReleaseBuffer(intptr_t buffer);

private:
    friend struct ImageFilterTestAccess;
    // Reads a whole settings tree into a new record (null on failure); adds missing parameters.
    // An unusable output pin leaves in `box` the text of the message box that a caller which
    // shows windows puts up; no other failure touches it.
    static filtersettings* XmlToMyStruct(xml_node* fs, bool creating,
                                         std::u16string* box = nullptr);
};

}  // namespace FilterSpace
