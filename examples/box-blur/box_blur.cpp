// Box blur: each output pixel is the rounded mean of the (2r + 1) × (2r + 1) input pixels
// around it, the edge pixels of the image repeated beyond it; every channel alike. r, the
// radius, is the filter's one parameter ("Radius") and its reach.
//
// A window is the sum of 2r + 1 column sums, so a tile keeps the column sums of its current
// row's window and slides both ways: a row step adds the row that enters each column window and
// subtracts the one that leaves it, a column step the column sum that enters and the one that
// leaves.
#include <cstddef>
#include <vector>

#include <bcgfilter/sdk/described_filter.h>

namespace BoxBlur {

struct BoxBlurFilter : FilterSpace::NeighbourhoodFilter<BoxBlurFilter> {
    static constexpr const char* kName = "Box blur";
    static constexpr const char* kGroup = "Blur";
    static constexpr FilterSpace::FilterTraits kTraits{.byteOrder = FilterSpace::ByteOrder::Any};
    static constexpr std::u16string_view kReachKey = u"Radius";
    static constexpr FilterSpace::Parameter kParameters[] = {FilterSpace::IntegerParameter(
        kReachKey, 0, 50, 1, "Radius", "Pixels averaged on each side of a pixel")};

    class TileState {
    public:
        TileState(const FilterSpace::SettingValues&, FilterSpace::Neighbourhood around)
            : in_(around),
              r_(around.Reach()),
              n_(around.Channels()),
              sums_(static_cast<size_t>(Columns()) * n_, 0),
              y_(around.Area().y0) {
            for (int32_t dy = -r_; dy <= r_; ++dy)
                AddRow(y_ + dy, 1);
        }

        // Rows come in order, so the column sums are those of row y's window.
        void Row(int32_t y, uint8_t* out) {
            for (; y_ < y; ++y_)
                AddRow(y_ + r_ + 1, 1), AddRow(y_ - r_, -1);
            const int32_t span = 2 * r_ + 1, width = in_.Area().w;
            const uint32_t area = static_cast<uint32_t>(span) * span;
            std::vector<uint32_t> total(n_, 0);
            for (int32_t k = 0; k < span; ++k)
                for (int32_t c = 0; c < n_; ++c)
                    total[c] += Sum(k, c);
            for (int32_t x = 0; x < width; ++x) {
                for (int32_t c = 0; c < n_; ++c)
                    out[ptrdiff_t{x} * n_ + c] = static_cast<uint8_t>((total[c] + area / 2) / area);
                if (x + 1 < width)
                    for (int32_t c = 0; c < n_; ++c)
                        total[c] += Sum(x + span, c) - Sum(x, c);
            }
        }

    private:
        int32_t Columns() const { return in_.Area().w + 2 * r_; }
        uint32_t& Sum(int32_t k, int32_t c) { return sums_[static_cast<size_t>(k) * n_ + c]; }
        // Adds sign × input row y to the column sums; window column k is r columns left of the
        // tile's k-th.
        void AddRow(int32_t y, int32_t sign) {
            for (int32_t k = 0; k < Columns(); ++k) {
                const uint8_t* pixel = in_.Pixel(in_.Area().x0 - r_ + k, y);
                for (int32_t c = 0; c < n_; ++c)
                    Sum(k, c) += sign * pixel[c];
            }
        }

        FilterSpace::Neighbourhood in_;
        int32_t r_, n_;
        std::vector<uint32_t> sums_;
        int32_t y_;
    };
};

}  // namespace BoxBlur

BCG_FILTER_ENTRY_POINTS(BoxBlur::BoxBlurFilter);
