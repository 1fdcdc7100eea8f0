"""What the Krita extension does to a layer's pixels, without Krita: which layers it takes,
the bytes of a layer as numpy arrays, the selection as a mask, and a soft one blended as every
host of the plug-in blends a soft mask (bcgfilter.blend).

Krita keeps an 8-bit RGBA layer as blue, green, red, alpha bytes, the plug-in's own order, and
an 8-bit greyscale one as grey, alpha; the plug-in changes the colour bytes and never alpha.
"""

import bcgfilter
import numpy as np

# Krita's colour model and depth ids, and the bytes of a pixel in each layer it takes.
PIXEL_BYTES = {("RGBA", "U8"): 4, ("GRAYA", "U8"): 2}

MODEL_NAMES = {"RGBA": "RGB", "GRAYA": "greyscale", "CMYKA": "CMYK", "LABA": "L*a*b*",
               "XYZA": "XYZ", "YCbCrA": "YCbCr"}
DEPTH_NAMES = {"U8": "8-bit integer", "U16": "16-bit integer", "F16": "16-bit float",
               "F32": "32-bit float"}


class RefusedLayer(ValueError):
    """A layer the extension does not adjust; the message says why, for the user."""


def pixel_bytes(model, depth):
    """Bytes a pixel of a layer of this colour model and depth, or RefusedLayer."""
    try:
        return PIXEL_BYTES[(model, depth)]
    except KeyError:
        raise RefusedLayer(
            "The layer is {} ({}). Only 8-bit integer RGB and greyscale layers can be adjusted: "
            "convert it with Layer > Convert > Convert Layer Color Space.".format(
                MODEL_NAMES.get(model, model), DEPTH_NAMES.get(depth, depth))) from None


def region(layer, image, selection=None):
    """(x, y, width, height) of the pixels to adjust: the layer's extent within the image,
    and within the selection's bounding box if there is one; None when that is empty.
    Each argument is (x, y, width, height)."""
    x0, y0, x1, y1 = _corners(layer)
    for box in (image, selection):
        if box is not None:
            bx0, by0, bx1, by1 = _corners(box)
            x0, y0, x1, y1 = max(x0, bx0), max(y0, by0), min(x1, bx1), min(y1, by1)
    if x1 <= x0 or y1 <= y0:
        return None
    return x0, y0, x1 - x0, y1 - y0


def _corners(box):
    x, y, width, height = box
    return x, y, x + width, y + height


def layer_array(data, width, height, channels):
    """A (height, width, channels) array over data, a writable buffer of the layer's bytes
    (the QByteArray Node.pixelData gives), so that adjusting it adjusts data."""
    pixels = np.frombuffer(data, np.uint8).reshape(height, width, channels)
    if not pixels.flags.writeable:
        raise ValueError("the layer's bytes must be a writable buffer")
    return pixels


def colour_bytes(pixels):
    """What the plug-in adjusts: the whole B, G, R, A pixels, or the grey plane of grey and
    alpha (a view, adjusted in place)."""
    return pixels if pixels.shape[2] == 4 else pixels[..., 0]


def selection_mask(data, width, height):
    """The selection's bytes (0 unselected to 255 selected) as a (height, width) array."""
    return np.frombuffer(data, np.uint8).reshape(height, width)


def is_hard(mask):
    """Whether every pixel is either selected or not, so the plug-in's one-bit mask gives the
    same bytes as the blend."""
    # 0 and 255 become 255 and 254; every value between becomes less than 254.
    return not np.any((mask - np.uint8(1)) < 254)


def adjust(pixels, run, mask=None):
    """Adjusts the layer's pixels (from layer_array) in place. run(colour, hard_mask) adjusts
    colour (from colour_bytes) in place where hard_mask (bool, or None for every pixel) is
    set. A soft mask blends the adjusted bytes into the original ones."""
    colour = colour_bytes(pixels)
    if mask is None or is_hard(mask):
        run(colour, None if mask is None else mask != 0)
        return
    adjusted = colour.copy()
    run(adjusted, None)
    bcgfilter.blend(colour, adjusted, mask, out=colour)
