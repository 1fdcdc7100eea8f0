"""bcgfilter.adjust_file: bcg's file pipeline in the Python process."""

import os
import subprocess

import numpy as np
import pytest
from PIL import Image

import bcgfilter

DESCRIPTION = 0x010E  # EXIF ImageDescription


@pytest.fixture
def photo(tmp_path):
    pixels = np.random.default_rng(3).integers(0, 256, (120, 160, 3), dtype=np.uint8)
    exif = Image.Exif()
    exif[DESCRIPTION] = "harbour at dusk"
    path = tmp_path / "photo.jpg"
    Image.fromarray(pixels).save(path, quality=90, exif=exif)
    return path


def test_the_same_file_as_bcg_with_the_metadata(tmp_path, photo):
    bcgfilter.adjust_file(photo, tmp_path / "py.jpg", brightness=20, gamma=-30,
                          channels="b=rg", quality=85)
    subprocess.run([os.environ["BCG"], "-q", "--brightness=20", "--gamma=-30", "--channels=b=rg",
                    "--quality=85", photo, tmp_path / "bcg.jpg"], check=True)
    assert (tmp_path / "py.jpg").read_bytes() == (tmp_path / "bcg.jpg").read_bytes()
    assert Image.open(tmp_path / "py.jpg").getexif()[DESCRIPTION] == "harbour at dusk"


def test_a_damaged_input_leaves_nothing_behind(tmp_path, photo):
    damaged = tmp_path / "damaged.jpg"
    damaged.write_bytes(photo.read_bytes()[:2000])
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(RuntimeError, match="damaged.jpg"):
        bcgfilter.adjust_file(damaged, out / "adjusted.jpg", brightness=20)
    assert os.listdir(out) == []


@pytest.mark.parametrize("options, text", [
    (dict(brightness=300), "--brightness: 300 is out of range"),
    (dict(sharpness=3), "--sharpness: unknown option"),
    (dict(set={"Raduis": 5}), "--set Raduis: .* has no setting Raduis"),
])
def test_refused_options(tmp_path, photo, options, text):
    with pytest.raises(ValueError, match=text):
        bcgfilter.adjust_file(photo, tmp_path / "out.jpg", **options)
    assert not (tmp_path / "out.jpg").exists()


def test_what_the_output_cannot_hold_is_a_warning(tmp_path, photo):
    with pytest.warns(UserWarning, match=r"out.tif: EXIF not written: TIFF output keeps XMP and ICC only"):
        bcgfilter.adjust_file(photo, tmp_path / "out.tif", brightness=20)
    assert (tmp_path / "out.tif").exists()
