// The image a dialog shows, as both sides of the wire see it: the request's head made from the
// host's record, the record the program rebuilds from the head, and the pixels handed over in a
// sealed memory file.
#pragma once

#include <cstdint>

#include <bcgfilter.h>
#include <bcgfilter/dialogwire/dialog_process.h>

namespace DialogWire {

// A request of `kind` over the record's input image (and mask), with its four tone parameters.
Head ImageRequest(Kind kind, const filtersettings& record);

// The record over the image the request's head describes, mapped at `image` (its mask after
// it): the same geometry and parameters, the rows packed, one thread.
filtersettings ImageRecord(const Head& head, const uint8_t* image);

// The record's input image (and mask), packed top row first as the head says, in a memory file
// sealed against every change, so that the program reads the host's pixels and can touch
// nothing of the host; an empty Fd when it cannot be made (errno tells why).
Fd SealedImage(const filtersettings& record, const Head& head);

}  // namespace DialogWire
