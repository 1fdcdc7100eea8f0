// The exported C boundary of the tone filter: ImageFilter's entry points, each turning every
// exception into its failure result with the reason kept per thread for GetLastErrorMessage().
#include <bcgfilter/sdk/filter_entry_points.h>
#include "image_filter.h"
#include "output_buffers.h"

void FilterSpace::ImageFilter::ReleaseBuffer(intptr_t buffer) {
    ReleaseReturnedBuffer(buffer);
}

BCG_FILTER_ENTRY_POINTS(FilterSpace::ImageFilter);
