"""bcgfilter.adjust on arrays of every layout against the numpy formulas and against bcg."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import bcgfilter
from tone_reference import reference

# Parameters and channel choices that tell every channel's adjustments apart.
PARAMS = dict(brightness=37, contrast=-45, gamma=60, channels="b=rg,c=gb,g=r")
SHAPES = [(23, 37), (23, 37, 3), (23, 37, 4)]
# For a grey image, whose one channel the blue choices govern.
GREY_PARAMS = dict(brightness=37, contrast=-45, gamma=60, channels="b")


def random_image(shape, seed=1):
    return np.random.default_rng(seed).integers(0, 256, shape, dtype=np.uint8)


def views(image):
    """(name, array) of the same pixels held in every way an array may hold them."""
    big = np.zeros((image.shape[0] + 4, image.shape[1] + 6) + image.shape[2:], np.uint8)
    sliced = big[2:-2, 3:-3]
    sliced[...] = image
    flipped_rows = np.ascontiguousarray(image[::-1])[::-1]
    flipped_columns = np.ascontiguousarray(image[:, ::-1])[:, ::-1]
    fortran = np.asfortranarray(image)
    return [("contiguous", image.copy()), ("slice", sliced), ("rows upwards", flipped_rows),
            ("columns backwards", flipped_columns), ("fortran", fortran)]


@pytest.mark.parametrize("shape", SHAPES, ids=str)
@pytest.mark.parametrize("order", ["rgb", "bgr"])
def test_every_layout_matches_the_formulas(shape, order):
    image = random_image(shape)
    expected = reference(image, order=order, **PARAMS)
    for name, view in views(image):
        before = view.copy()
        result = bcgfilter.adjust(view, order=order, **PARAMS)
        assert np.array_equal(result, expected), name
        assert np.array_equal(view, before), f"{name}: the input changed"


@pytest.mark.parametrize("shape", SHAPES, ids=str)
@pytest.mark.parametrize("mask_type", [bool, np.uint8])
def test_mask_selects_the_pixels_that_change(shape, mask_type):
    """A bool mask is hard; a uint8 one blends, at the edges of its range too."""
    image = random_image(shape)
    values = np.array([0, 1, 254, 255, 70, 140], np.uint8)
    mask = values[np.random.default_rng(2).integers(0, len(values), shape[:2])].astype(mask_type)
    expected = reference(image, mask=mask, **PARAMS)
    assert np.array_equal(bcgfilter.adjust(image, mask=mask, **PARAMS), expected)
    flipped = np.ascontiguousarray(image[::-1])[::-1]
    assert np.array_equal(bcgfilter.adjust(flipped, mask=mask, **PARAMS), expected)


@pytest.mark.parametrize("shape", SHAPES, ids=str)
def test_out_arrays_and_in_place(shape):
    image = random_image(shape)
    expected = reference(image, mask=image[..., 0] if image.ndim == 3 else image, **PARAMS)
    mask = image[..., 0] if image.ndim == 3 else image.copy()
    for name, out in views(np.zeros_like(image)):
        result = bcgfilter.adjust(image, mask=mask, out=out, **PARAMS)
        assert result is out, name
        assert np.array_equal(out, expected), name
    for name, view in views(image):
        result = bcgfilter.adjust(view, mask=mask, out=view, **PARAMS)
        assert result is view
        assert np.array_equal(view, expected), f"in place, {name}"


def test_an_empty_array_stays_empty():
    assert bcgfilter.adjust(np.zeros((0, 5, 3), np.uint8), brightness=10).shape == (0, 5, 3)


def test_out_overlapping_the_input():
    image = random_image((20, 30, 3))
    expected = reference(image[:, :20], **PARAMS)
    buffer = image.copy()
    result = bcgfilter.adjust(buffer[:, :20], out=buffer[:, 10:], **PARAMS)
    assert np.array_equal(result, expected)


@pytest.mark.parametrize("call, error, text", [
    # The filter's ranges, the Python parameter named, never a command-line option.
    (lambda a: bcgfilter.adjust(a, brightness=300), ValueError,
     '^"brightness" 300 is outside -255..255$'),
    (lambda a: bcgfilter.adjust(a, contrast=-128), ValueError,
     '^"contrast" -128 is outside -127..127$'),
    (lambda a: bcgfilter.adjust(a, gamma=2.5), ValueError,
     '^"gamma" takes a whole number -100..100, not 2.5$'),
    # adjust() has no preset to keep a value from: None is not one.
    (lambda a: bcgfilter.adjust(a, brightness=None), ValueError,
     '^"brightness" takes a whole number -255..255, not None$'),
    (lambda a: bcgfilter.adjust(a, channels="rx"), ValueError,
     r"^channels: unknown channel 'x' \(use r, g and b\)$"),
    (lambda a: bcgfilter.adjust(a, channels="b=r,b=g"), ValueError,
     "^channels: brightness named twice$"),
    (lambda a: bcgfilter.adjust(a, order="rbg"), ValueError, "order"),
    (lambda a: bcgfilter.adjust(a.astype(np.uint16)), TypeError, "uint8"),
    (lambda a: bcgfilter.adjust(a[..., :2]), ValueError, "shape"),
    (lambda a: bcgfilter.adjust(a, mask=np.ones((4, 4), bool)), ValueError, "mask"),
    (lambda a: bcgfilter.adjust(a, out=np.zeros((4, 4, 3), np.uint8)), ValueError, "out"),
    (lambda a: bcgfilter.adjust(np.frombuffer(a.tobytes(), np.uint8).reshape(a.shape),
                                out=np.frombuffer(a.tobytes(), np.uint8).reshape(a.shape)),
     ValueError, "read-only"),
])
def test_refusals(call, error, text):
    with pytest.raises(error, match=text):
        call(random_image((8, 9, 3)))


@pytest.mark.parametrize("mode, shape, order", [
    ("L", (31, 45), "rgb"), ("RGB", (31, 45, 3), "rgb"), ("RGBA", (31, 45, 4), "rgb")])
def test_equal_to_bcg_on_the_same_pixels(tmp_path, mode, shape, order):
    image = random_image(shape, seed=7)
    Image.fromarray(image, mode).save(tmp_path / "in.png")
    subprocess.run([os.environ["BCG"], "-q", "--brightness=37", "--contrast=-45", "--gamma=60",
                    "--channels=b=rg,c=gb,g=r", tmp_path / "in.png", tmp_path / "out.png"],
                   check=True)
    from_bcg = np.asarray(Image.open(tmp_path / "out.png"))
    assert np.array_equal(bcgfilter.adjust(image, order=order, **PARAMS), from_bcg)


def _overlaps():
    """(name, buffer, image, out, keywords): runs whose out shares bytes with the image."""
    rng = np.random.default_rng(11)
    rows = rng.integers(0, 256, (16, 10, 3), dtype=np.uint8)
    grey = rng.integers(0, 256, (12, 12), dtype=np.uint8)
    rgba = rng.integers(0, 256, (10, 10, 4), dtype=np.uint8)
    mask = rng.integers(0, 2, (12, 12)).astype(bool)
    wide = rng.integers(0, 256, (8, 20, 3), dtype=np.uint8)
    return [
        ("every second row", rows, rows[:8], rows[::2], PARAMS),
        ("transposed, masked", grey, grey, grey.T, dict(GREY_PARAMS, mask=mask)),
        ("transposed, alpha", rgba, rgba, rgba.transpose(1, 0, 2), PARAMS),
        ("the same view", rgba, rgba, rgba, PARAMS),
        ("the same view backwards", wide, wide[:, ::-1], wide[:, ::-1], PARAMS),
        ("shifted columns", wide, wide[:, :10], wide[:, 5:15], PARAMS),
    ]


@pytest.mark.parametrize("name, buffer, image, out, keywords", _overlaps(),
                         ids=[row[0] for row in _overlaps()])
def test_an_out_sharing_the_images_bytes(name, buffer, image, out, keywords):
    """In place only for the very view of the image; other overlaps read the image as it was.
    Pixels and bytes the run does not select hold the image's values; bytes of the buffer
    outside out keep theirs."""
    expected = reference(image.copy(), **keywords)
    before = buffer.copy()
    written = np.zeros(buffer.shape, bool)
    written_view = written.reshape(-1)
    # Which bytes of the buffer out covers: its byte offsets from the buffer's start.
    start = out.__array_interface__["data"][0] - buffer.__array_interface__["data"][0]
    offsets = start + sum(np.indices(out.shape)[axis] * out.strides[axis]
                          for axis in range(out.ndim))
    written_view[offsets.reshape(-1)] = True
    result = bcgfilter.adjust(image, out=out, **keywords)
    assert result is out
    assert np.array_equal(out, expected)
    assert np.array_equal(buffer[~written], before[~written])


@pytest.mark.parametrize("run", [
    lambda grey: bcgfilter.adjust(grey, brightness=40, channels="r"),
    lambda grey: bcgfilter.adjust(grey, brightness=40, channels="b=rg"),
    lambda grey: bcgfilter.Plugin().run(grey, Brightness=40, Selector=256),
], ids=["adjust r", "adjust b=rg", "Plugin.run"])
def test_a_grey_image_says_which_letters_name_no_byte(run):
    grey = random_image((9, 7))
    with pytest.warns(UserWarning, match="a grey image, whose one channel takes the letter b: "
                                         "brightness is set for r or g only and leaves it "
                                         "unchanged"):
        assert np.array_equal(run(grey), grey)


def test_a_grey_image_adjusted_as_asked_gives_no_warning():
    import warnings
    grey = random_image((9, 7))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        bcgfilter.adjust(grey, brightness=40, channels="b")
        bcgfilter.adjust(random_image((9, 7, 3)), brightness=40, channels="r")


@pytest.mark.parametrize("shape", SHAPES, ids=str)
def test_blend_rounds_to_the_nearest(shape):
    """The hosts' blend, for a host that adjusts by itself (a selection of Krita, a layer)."""
    rng = np.random.default_rng(4)
    image, adjusted = random_image(shape), rng.integers(0, 256, shape, dtype=np.uint8)
    mask = np.array([0, 1, 254, 255, 128], np.uint8)[rng.integers(0, 5, shape[:2])]
    m = mask.astype(np.float64)[..., None] if image.ndim == 3 else mask.astype(np.float64)
    expected = np.floor(image + (adjusted.astype(np.float64) - image) * m / 255 + 0.5)
    assert np.array_equal(bcgfilter.blend(image, adjusted, mask), expected.astype(np.uint8))
    flipped = image[::-1]
    assert np.array_equal(bcgfilter.blend(flipped, adjusted[::-1], mask[::-1], out=flipped),
                          expected[::-1].astype(np.uint8))


# In a fresh interpreter: the array path, then what it has loaded; then a file, which must load
# the image library, so that a search that finds nothing is known to look in the right place.
_LOADED_LIBRARIES = r"""
import json, sys
import numpy as np
import bcgfilter

def loaded():
    with open("/proc/self/maps") as maps:
        paths = {line.split()[-1] for line in maps if "/" in line}
    return {"vips": sorted(p for p in paths if "libvips" in p),
            "modules": sorted(m for m in sys.modules if m.startswith("bcgfilter"))}

image = np.full((6, 7, 3), 100, np.uint8)
bcgfilter.adjust(image, brightness=10, channels="r")
bcgfilter.Plugin().run(image, Brightness=5)
bcgfilter.Plugin().settings()
arrays = loaded()
bcgfilter.adjust_file(sys.argv[1], sys.argv[2], brightness=10)
print(json.dumps({"arrays": arrays, "files": loaded()}))
"""


def test_the_array_path_loads_no_image_library(tmp_path):
    Image.fromarray(random_image((8, 9, 3))).save(tmp_path / "in.png")
    found = json.loads(subprocess.run(
        [sys.executable, "-c", _LOADED_LIBRARIES, tmp_path / "in.png", tmp_path / "out.png"],
        check=True, capture_output=True, text=True).stdout)
    assert found["arrays"] == {"vips": [], "modules": ["bcgfilter", "bcgfilter._native"]}
    assert found["files"]["vips"], "the file path loaded no libvips: the search looks amiss"
    assert "bcgfilter._files" in found["files"]["modules"]
