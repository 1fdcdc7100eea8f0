// What the described test filters share: who they are, the formats they take, their
// description, and silent settings and a run made of a Filter type's parameters, settings
// (Read from a tree, Write into one) and core function, which finds the settings as the run's
// context.
#pragma once

#include <bcgfilter/parallel/run_context.h>
#include <bcgfilter/sdk/filter_description.h>
#include <bcgfilter/sdk/filter_entry_points.h>
#include <bcgfilter/sdk/image_filter_base.h>
#include <bcgfilter/sdk/pin_formats.h>
#include <bcgfilter/sdk/record_check.h>
#include <bcgfilter/sdk/run_contract.h>
#include <bcgfilter/sdk/run_record.h>

template <typename Filter>
struct DescribedTestFilter : FilterSpace::ImageFilterBase {
    static const char* GetFilterName() { return Filter::kName; }
    static const char* GetFilterGroupName() { return "Tests"; }
    static int32_t GetFilterVersion() { return 1; }
    static bool CanLocalize() { return false; }
    static intptr_t GetSupportedFormats() { return FilterSpace::MarshalledFormatsOf8BitChannels(); }
    static intptr_t GetFilterDescription() {
        return FilterSpace::MarshalledDescription(Filter::kTraits, Filter::kParameters);
    }
    static intptr_t CreateFilterSettings(const uint8_t* fs, bool) {
        FilterSpace::xml_node tree(fs);
        FilterSpace::SetOutputPinLikeInput(tree);
        Filter::Write(tree, Filter::Read(tree));
        return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
    }
    static bool ExecuteFilter(const uint8_t* fs) {
        const FilterSpace::xml_node tree(fs);
        filtersettings f = FilterSpace::ReadRunRecord(tree);
        const auto settings = Filter::Read(tree);
        return FilterSpace::RunFilter(f, {.core = Filter::Core, .context = &settings});
    }
};
