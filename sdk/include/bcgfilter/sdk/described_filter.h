// A whole filter plug-in from its parameter table and a function of a row, in this one header:
// the entry points BCG_FILTER_ENTRY_POINTS (defined here too) needs, with the description, the
// settings read and refused in one wording, the completed settings tree, presets, the run
// contract and the per-core plumbing.
//
// A point filter (each output pixel from the input pixel at its place):
//
//   struct Invert : FilterSpace::PointFilter<Invert> {
//       static constexpr const char* kName = "Invert";
//       static constexpr const char* kGroup = "Colour";
//       static constexpr FilterSpace::Parameter kParameters[] = {
//           FilterSpace::BooleanParameter(u"Alpha", false, "Alpha too", "Inverts the alpha byte")};
//       static void Row(const FilterSpace::SettingValues& v, const uint8_t* in, uint8_t* out,
//                       int32_t pixels, int32_t channels);
//   };
//   BCG_FILTER_ENTRY_POINTS(Invert);
//
// The filter class gives:
//   kName, kGroup         its name and group (UTF-8);
//   kParameters           its parameter table (filter_description.h);
//   Row(context, in, out, pixels, channels)   a point filter's row: `pixels` pixels of
//                         `channels` bytes from in to out (which may be in itself); or
//                         Pixel(context, in, out, channels) for one pixel;
//   TileState             a neighbourhood filter's tile: TileState(context, neighbourhood) for
//                         a tile (Neighbourhood in tile_rows.h: edge-repeated access and the
//                         tile's Area()), then Row(y, out) for each row of the tile in order,
//                         writing Area().w pixels; kReachKey, the key of the parameter whose
//                         value is the reach.
// and may give:
//   kVersion              its version (default 1000000);
//   kTraits               tabulable, byte order, channel counts (the kind and reach are the
//                         base's);
//   Prepare(values)       the run's context made once from the settings (say, tables); without
//                         it the context is the SettingValues themselves;
//   Check(values)         a rule among the settings, throwing SettingsError when broken.
//
// A mask's left-out pixels keep their bytes, progress is reported and the abort flag polled
// once a row, whatever the filter's row does. CreateFilterSettings takes "LoadPreset" and
// "SavePreset" (filter_settings.h); a non-silent one shows the dialog made from the
// description (settings_dialog.h).
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/parallel/run_context.h>
#include <bcgfilter/sdk/filter_description.h>
#include <bcgfilter/sdk/filter_entry_points.h>
#include <bcgfilter/sdk/filter_settings.h>
#include <bcgfilter/sdk/image_filter_base.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/sdk/pin_formats.h>
#include <bcgfilter/sdk/run_contract.h>
#include <bcgfilter/sdk/run_record.h>
#include <bcgfilter/sdk/tile_rows.h>

namespace FilterSpace {

// What the entry points of a described filter need to know of it, apart from its core.
struct FilterDeclaration {
    const char* name;
    std::span<const Parameter> parameters;
    FilterTraits traits;
    void (*check)(const SettingValues&) = nullptr;
};

// CreateFilterSettings of a described filter: the host's tree with the output pin of the
// input's geometry (at the host's output address), the preset "LoadPreset" names applied, every
// parameter checked and written, "Velox!ExecutionSize" the reach (1 for other filters), the
// preset "SavePreset" names written. A non-silent call shows the described filter's dialog
// (settings_dialog.h) over the input image first; cancelling it gives 0 and
// BCG_RESULT_CANCELLED.
intptr_t CompleteSettings(const uint8_t* fs, bool silent, const FilterDeclaration& declared);

// The settings of a run, refused as CompleteSettings refuses them.
SettingValues RunSettings(const xml_node& tree, const FilterDeclaration& declared);

// A neighbourhood filter's reach, from its declared key; 1 for every other filter.
int32_t ExecutionSizeOf(const FilterDeclaration& declared, const SettingValues& values);

// Throws SettingsError for a null tree.
const uint8_t* NeedTree(const uint8_t* fs);

template <typename Filter>
class DescribedFilter : public ImageFilterBase {
public:
    // The filter's kName.
    static const char* GetFilterName() { return Filter::kName; }
    // The filter's kGroup.
    static const char* GetFilterGroupName() { return Filter::kGroup; }
    // The filter's kVersion, 1000000 when it has none.
    static int32_t GetFilterVersion() {
        if constexpr (requires { Filter::kVersion; })
            return Filter::kVersion;
        else
            return 1000000;
    }
    // A described filter's texts are not translated.
    static bool CanLocalize() { return false; }
    // 8-bit interleaved pixels of 1 to 4 channels, in and out.
    static intptr_t GetSupportedFormats() { return MarshalledFormatsOf8BitChannels(); }
    // The description made from kParameters and the filter's traits.
    static intptr_t GetFilterDescription() {
        return MarshalledDescription(Declaration().traits, Declaration().parameters);
    }
    // fs completed from kParameters (refusing values out of range), with the settings dialog
    // when silent is false.
    static intptr_t CreateFilterSettings(const uint8_t* fs, bool silent) {
        return CompleteSettings(fs, silent, Declaration());
    }

protected:
    // The filter's kTraits, or the defaults.
    static FilterTraits Traits() {
        if constexpr (requires { Filter::kTraits; })
            return Filter::kTraits;
        else
            return {};
    }
    // Everything the SDK needs of the filter: name, parameters, traits and its Check.
    static FilterDeclaration Declaration() {
        FilterDeclaration declared{Filter::kName, Filter::kParameters, Filter::Shape(Traits())};
        if constexpr (requires(const SettingValues& v) { Filter::Check(v); })
            declared.check = [](const SettingValues& v) { Filter::Check(v); };
        return declared;
    }
    // What the core gets for a run's values: the filter's Prepare(values), or the values.
    static auto MakeContext(const SettingValues& values) {
        if constexpr (requires { Filter::Prepare(values); })
            return Filter::Prepare(values);
        else
            return values;
    }
    // Named in member functions only: the filter class is complete there, not where this base
    // is.
    template <typename Self = DescribedFilter>
    using Context = decltype(Self::MakeContext(std::declval<const SettingValues&>()));

    // The context of the run this thread works on; null, with a reason, outside ExecuteFilter.
    static const auto* CurrentContext() {
        const auto* context = static_cast<const Context<>*>(CurrentRunContext());
        if (!context) SetLastErrorMessage("the filter's core runs only within ExecuteFilter");
        return context;
    }
    // A core call: the run's context and the tile clamped into the image (the run checked the
    // record once before any tile), then rows(context, tile)'s writer for each row of the tile.
    template <typename Rows>
    static bool WriteTile(filtersettings* f, Tile asked, Updater* updater, Rows rows) {
        const auto* context = CurrentContext();
        if (!context) return false;
        const Tile tile = ClampTile(*f, asked.x0, asked.y0, asked.w, asked.h);
        return WriteTileRows(f, tile, updater, rows(*context, tile));
    }
    // Reads the run, makes its context and runs the core under the run contract.
    static bool Run(const uint8_t* fs, RunPlan plan) {
        const xml_node tree(NeedTree(fs));
        filtersettings f = ReadRunRecord(tree);
        const SettingValues values = RunSettings(tree, Declaration());
        const Context<> context = MakeContext(values);
        f.executionSize = ExecutionSizeOf(Declaration(), values);
        plan.context = &context;
        return RunFilter(f, plan);
    }
};

template <typename Filter>
class PointFilter : public DescribedFilter<Filter> {
    using Base = DescribedFilter<Filter>;

public:
    // traits said of a point filter.
    static FilterTraits Shape(FilterTraits traits) {
        traits.kind = FilterKind::Point;
        return traits;
    }
    // Rows shared out in bands among the kept workers, as a point filter's short runs want.
    static bool ExecuteFilter(const uint8_t* fs) {
        return Base::Run(fs, {Core, Executor::Block, TileShape::SharedBands, RunOnPool});
    }
    // The core over a tile: the filter's Row (or Pixel) for each of its rows.
    static bool Core(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                     Updater* updater) {
        return Base::WriteTile(f, {sx, sy, sw, sh}, updater, [&](const auto& context, Tile tile) {
            const int32_t n = f->inChannelCount;
            return [&, tile, n](int32_t y, uint8_t* out) {
                const uint8_t* in = f->inData + ptrdiff_t{y} * f->inStride + ptrdiff_t{tile.x0} * n;
                if constexpr (requires { Filter::Row(context, in, out, tile.w, n); }) {
                    Filter::Row(context, in, out, tile.w, n);
                } else {
                    for (int32_t x = 0; x < tile.w; ++x)
                        Filter::Pixel(context, in + ptrdiff_t{x} * n, out + ptrdiff_t{x} * n, n);
                }
            };
        });
    }
};

template <typename Filter>
class NeighbourhoodFilter : public DescribedFilter<Filter> {
    using Base = DescribedFilter<Filter>;

public:
    // traits said of a neighbourhood filter, its reach given by kReachKey.
    static FilterTraits Shape(FilterTraits traits) {
        traits.kind = FilterKind::Neighbourhood;
        traits.reachKey = Filter::kReachKey;
        return traits;
    }
    // One run through the box executor, whose result is that of one direct call.
    static bool ExecuteFilter(const uint8_t* fs) {
        return Base::Run(fs, {.core = Core, .executor = Executor::Box});
    }
    // The core over a tile: the filter's TileState for the tile, edge-clamped, row by row.
    static bool Core(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                     Updater* updater) {
        return Base::WriteTile(f, {sx, sy, sw, sh}, updater, [&](const auto& context, Tile tile) {
            // Shared by the copies of the row writer that WriteTileRows may make.
            auto state = std::make_shared<typename Filter::TileState>(
                context, Neighbourhood(*f, tile, f->executionSize));
            return [state](int32_t y, uint8_t* out) { state->Row(y, out); };
        });
    }
};

}  // namespace FilterSpace
