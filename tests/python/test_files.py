"""bcgfilter.adjust_file: bcg's file pipeline in the Python process."""

import os
import subprocess
import sys
from pathlib import Path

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


# adjust_file's tone keywords and bcg's options for the same run: a preset's values and channels
# are kept where the keywords name none, as with bcg.
SAME_AS_BCG = [
    (dict(selector=36, contrast=-40, gamma=30),
     ["--selector=36", "--contrast=-40", "--gamma=30"]),
    (dict(preset="warm.xml"), ["--preset=warm.xml"]),
    (dict(preset="warm.xml", gamma=25, channels="c=b"),
     ["--preset=warm.xml", "--gamma=25", "--channels=c=b"]),
    (dict(preset="warm.xml", brightness=-15, selector=256),
     ["--preset=warm.xml", "--brightness=-15", "--selector=256"]),
]


@pytest.mark.parametrize("keywords, options", SAME_AS_BCG, ids=[str(k) for k, _ in SAME_AS_BCG])
def test_tone_keywords_give_bcgs_bytes(tmp_path, photo, keywords, options, monkeypatch):
    monkeypatch.chdir(tmp_path)
    subprocess.run([os.environ["BCG"], "-q", "--brightness=40", "--contrast=10",
                    "--channels=b=rg,g=b", "--save-preset=warm.xml", photo, "saved.png"],
                   check=True)
    bcgfilter.adjust_file(photo, "py.png", **keywords)
    subprocess.run([os.environ["BCG"], "-q", *options, photo, "bcg.png"], check=True)
    subprocess.run([os.environ["BCG"], "-q", photo, "unchanged.png"], check=True)
    assert (tmp_path / "py.png").read_bytes() == (tmp_path / "bcg.png").read_bytes()
    assert (tmp_path / "py.png").read_bytes() != (tmp_path / "unchanged.png").read_bytes()


# A plug-in without the tone settings (it describes nothing; its one setting is Level).
PROBE = os.environ["UNDESCRIBED_PLUGIN"]

# The tone keywords are refused as adjust() refuses them, naming the keyword; bcg's file options
# keep bcg's words.
REFUSED = [
    (dict(brightness=300), r'^"brightness" 300 is outside -255\.\.255$'),
    (dict(contrast="x"), r"""^"contrast" takes a whole number -127\.\.127, not 'x'$"""),
    (dict(gamma=2.5), r'^"gamma" takes a whole number -100\.\.100, not 2\.5$'),
    (dict(selector=512), r'^"selector" 512 is outside 0\.\.511$'),
    (dict(channels="rx"), r"^channels: unknown channel 'x' \(use r, g and b\)$"),
    (dict(channels="r", selector=7),
     "^selector and channels both choose the channels: give one of them$"),
    (dict(brightness=10, plugin=PROBE), "^brightness: .* has no setting Brightness; its settings "
     r"are Level \(give them with set=\)$"),
    (dict(channels="r", plugin=PROBE), "^channels: .* has no setting Selector"),
    (dict(sharpness=3), "--sharpness: unknown option"),
    (dict(set={"Raduis": 5}), "--set Raduis: .* has no setting Raduis"),
]


@pytest.mark.parametrize("options, text", REFUSED, ids=[str(o) for o, _ in REFUSED])
def test_refused_options(tmp_path, photo, options, text):
    with pytest.raises(ValueError, match=text):
        bcgfilter.adjust_file(photo, tmp_path / "out.jpg", **options)
    assert not (tmp_path / "out.jpg").exists()


def test_a_damaged_input_leaves_nothing_behind(tmp_path, photo):
    damaged = tmp_path / "damaged.jpg"
    damaged.write_bytes(photo.read_bytes()[:2000])
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(RuntimeError, match="damaged.jpg"):
        bcgfilter.adjust_file(damaged, out / "adjusted.jpg", brightness=20)
    assert os.listdir(out) == []


def test_what_the_output_cannot_hold_is_a_warning(tmp_path, photo):
    with pytest.warns(UserWarning, match=r"out.tif: EXIF not written: TIFF output keeps XMP and ICC only"):
        bcgfilter.adjust_file(photo, tmp_path / "out.tif", brightness=20)
    assert (tmp_path / "out.tif").exists()


sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import damage_jpeg  # noqa: E402  (the damaged files every host's tests use)

EXISTS = "exists; bcg replaces only the file it reads"
CORRUPT = "damaged image: Corrupt JPEG data: premature end of data segment"


SAMPLE = Path(__file__).resolve().parents[2] / "host" / "samples" / "coffee.png"


@pytest.fixture
def files(tmp_path):
    """A folder as a user has it: photographs, a link, damaged copies made by the script (of
    the same JPEG file as bcg's tests damage)."""
    folder = tmp_path / "files"
    (folder / "two").mkdir(parents=True)
    subprocess.run([os.environ["BCG"], "-q", "--quality=90", SAMPLE, folder / "photo.jpg"],
                   check=True)
    data = (folder / "photo.jpg").read_bytes()
    (folder / "two" / "a.jpg").write_bytes(data)
    Image.fromarray(np.full((120, 160, 3), 90, np.uint8)).save(folder / "two" / "b.jpg")
    (folder / "link.jpg").symlink_to("photo.jpg")
    os.chmod(folder / "photo.jpg", 0o640)
    (folder / "late.jpg").write_bytes(damage_jpeg.flipped(data, 6, 160))
    (folder / "cut.jpg").write_bytes(damage_jpeg.cut(data, 0.5))
    (folder / "replaced.jpg").write_bytes(damage_jpeg.replaced(data, 30, 2))
    return folder


def snapshot(folder):
    return {str(p.relative_to(folder)): ("-> " + os.readlink(p) if p.is_symlink() else p.read_bytes())
            for p in folder.rglob("*") if p.is_symlink() or p.is_file()}


# src, dst, keywords, the error (type, text) or the warning text, files that may change or appear.
ROWS = [
    ("two/a.jpg", "two/b.jpg", {}, (FileExistsError, "two/b.jpg " + EXISTS), []),
    ("two/a.jpg", "two/b.jpg", dict(overwrite=True), None, ["two/b.jpg"]),
    ("photo.jpg", "out.jpg", dict(compare="photo.jpg"),
     (ValueError, "--compare .*photo.jpg would replace the input"), []),
    ("photo.jpg", "out.jpg", dict(compare="out.jpg"), (ValueError, "are one file"), []),
    ("photo.jpg", "photo.jpg", {}, None, ["photo.jpg"]),
    ("link.jpg", "link.jpg", {}, None, ["photo.jpg"]),
    ("late.jpg", "out.png", {}, (RuntimeError, "late.jpg: " + CORRUPT), []),
    ("replaced.jpg", "out.png", {}, (RuntimeError, "replaced.jpg: " + CORRUPT), []),
    ("replaced.jpg", "replaced.jpg", {}, (RuntimeError, "replaced.jpg: " + CORRUPT), []),
    ("cut.jpg", "out.png", dict(allow_damaged=True),
     (RuntimeError, "cut.jpg: damaged image: Premature end of input file"), []),
    ("photo.jpg", "out.png", dict(mask="late.jpg"), (RuntimeError, "late.jpg: " + CORRUPT), []),
    ("late.jpg", "out.png", dict(allow_damaged=True),
     "late.jpg: written as decoded \\(--allow-damaged\\): Corrupt JPEG data", ["out.png"]),
]


@pytest.mark.parametrize("src, dst, keywords, outcome, changed", ROWS,
                         ids=[f"{r[0]} {r[1]} {r[2]}" for r in ROWS])
def test_files_there_are_kept_and_damage_refused(files, src, dst, keywords, outcome, changed,
                                                 monkeypatch):
    monkeypatch.chdir(files)
    before = snapshot(files)
    keywords = dict(keywords, gamma=10)
    if isinstance(outcome, tuple):
        with pytest.raises(outcome[0], match=outcome[1]):
            bcgfilter.adjust_file(src, dst, **keywords)
    elif outcome:
        with pytest.warns(UserWarning, match=outcome):
            bcgfilter.adjust_file(src, dst, **keywords)
    else:
        bcgfilter.adjust_file(src, dst, **keywords)
    after = snapshot(files)
    assert {name for name in after if name not in before} <= set(changed)
    for name, content in before.items():
        assert name in after, f"{name} is gone"
        if name not in changed:
            assert after[name] == content, f"{name} changed"
    for name in changed:
        assert after.get(name) != before.get(name), f"{name} was not written"
    assert os.path.islink("link.jpg") and oct(os.stat("photo.jpg").st_mode & 0o777) == "0o640"
