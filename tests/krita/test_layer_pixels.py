"""The extension's pixel rules, without Krita: which layers it takes, the region it adjusts,
and how a selection masks the plug-in's run."""

import os
import sys

import bcgfilter
import numpy as np
import pytest

sys.path.insert(0, os.path.join(os.environ["KRITA_PYKRITA"], "bcgfilter_krita"))
import layer_pixels  # noqa: E402


@pytest.mark.parametrize("model, depth, expected", [
    ("RGBA", "U8", 4), ("GRAYA", "U8", 2)])
def test_8_bit_rgb_and_grey_layers_are_taken(model, depth, expected):
    assert layer_pixels.pixel_bytes(model, depth) == expected


@pytest.mark.parametrize("model, depth, named", [
    ("RGBA", "U16", "RGB (16-bit integer)"), ("RGBA", "F32", "RGB (32-bit float)"),
    ("CMYKA", "U8", "CMYK (8-bit integer)"), ("LABA", "U16", "L*a*b* (16-bit integer)"),
    ("GRAYA", "F16", "greyscale (16-bit float)")])
def test_other_layers_are_refused_naming_their_colour_model(model, depth, named):
    with pytest.raises(layer_pixels.RefusedLayer, match=named.replace("*", r"\*")
                       .replace("(", r"\(").replace(")", r"\)")):
        layer_pixels.pixel_bytes(model, depth)


@pytest.mark.parametrize("layer, selection, expected", [
    ((0, 0, 100, 50), None, (0, 0, 100, 50)),
    ((-20, 10, 300, 30), None, (0, 10, 100, 30)),        # a layer moved past the canvas
    ((0, 0, 100, 50), (90, 40, 30, 30), (90, 40, 10, 10)),
    ((0, 0, 100, 50), (200, 0, 10, 10), None),           # a selection off the layer
    ((0, 0, 0, 0), None, None)])                         # an empty layer
def test_the_region_is_the_layer_within_the_image_and_the_selection(layer, selection, expected):
    assert layer_pixels.region(layer, (0, 0, 100, 50), selection) == expected


def test_the_blend_keeps_gives_and_rounds_to_the_nearest_byte():
    original = np.array([[0, 0, 0, 200, 10]], np.uint8)
    adjusted = np.array([[255, 255, 255, 100, 11]], np.uint8)
    mask = np.array([[0, 255, 128, 51, 127]], np.uint8)
    # 255 * 128 / 255 = 128; 200 - 100 * 51 / 255 = 180; 10 + 127 / 255 rounds down to 10.
    np.testing.assert_array_equal(bcgfilter.blend(original, adjusted, mask),
                                  [[0, 255, 128, 180, 10]])


def test_the_blend_is_the_rounded_formula_for_every_byte_and_mask_value():
    values = np.arange(256, dtype=np.int64)
    # As grey planes (height, width): one row for each original and adjusted byte.
    original, adjusted, mask = (grid.reshape(-1, 256) for grid in
                                np.meshgrid(values, values, values, indexing="ij"))
    expected = (original * (255 - mask) + adjusted * mask + 127) // 255
    np.testing.assert_array_equal(
        bcgfilter.blend(original.astype(np.uint8), adjusted.astype(np.uint8),
                        mask.astype(np.uint8)), expected)


def brighter(colour, hard_mask):
    """A stand-in for the plug-in: +10 on every colour byte where the mask is set."""
    target = colour[..., :3] if colour.ndim == 3 else colour
    where = np.ones(colour.shape[:2], bool) if hard_mask is None else hard_mask
    target[where] += 10


def test_a_hard_selection_goes_to_the_plug_in_as_its_mask():
    pixels = np.zeros((2, 3, 4), np.uint8)
    mask = np.array([[0, 255, 0], [255, 0, 0]], np.uint8)
    layer_pixels.adjust(pixels, brighter, mask)
    np.testing.assert_array_equal(pixels[..., 0], [[0, 10, 0], [10, 0, 0]])
    assert not pixels[..., 3].any()


def test_a_soft_selection_blends_a_run_over_every_pixel():
    pixels = np.full((1, 3, 2), 100, np.uint8)              # grey and alpha
    layer_pixels.adjust(pixels, brighter, np.array([[0, 128, 255]], np.uint8))
    np.testing.assert_array_equal(pixels[..., 0], [[100, 105, 110]])
    np.testing.assert_array_equal(pixels[..., 1], [[100, 100, 100]])


def test_the_layers_bytes_are_adjusted_where_they_are():
    data = bytearray(range(24))
    pixels = layer_pixels.layer_array(data, 3, 2, 4)
    assert pixels.shape == (2, 3, 4) and pixels[1, 0, 2] == 14
    pixels[1, 0, 2] = 99
    assert data[14] == 99
    with pytest.raises(ValueError, match="writable"):
        layer_pixels.layer_array(bytes(24), 3, 2, 4)
