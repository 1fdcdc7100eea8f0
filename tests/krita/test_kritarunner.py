"""The extension inside Krita without its windows: kritarunner runs krita_cases.py on
documents it makes, and the layers' bytes afterwards must be the bytes bcg writes for the
same pixels and settings (through a selection: bcg's bytes inside it, the original ones
outside, a soft one blended)."""

import json
import os
import shutil
import subprocess

import cv2
import numpy as np
import pytest

KRITARUNNER = shutil.which("kritarunner")
pytestmark = pytest.mark.skipif(KRITARUNNER is None,
                                reason="kritarunner is not installed (Debian's krita)")

SETTINGS = {"Brightness": 40, "Contrast": 30, "Gamma": -20}
OPTIONS = ["--brightness", "40", "--contrast", "30", "--gamma", "-20"]
HEIGHT, WIDTH = 120, 170


def random_pixels(channels, seed):
    return np.random.default_rng(seed).integers(0, 256, (HEIGHT, WIDTH, channels), np.uint8)


def soft_selection():
    """A ramp from unselected to selected across the width, with a hole kept out."""
    ramp = np.tile(np.linspace(0, 255, WIDTH).round().astype(np.uint8), (HEIGHT, 1))
    ramp[10:30, 100:140] = 0
    return ramp


def hard_selection():
    mask = np.zeros((HEIGHT, WIDTH), np.uint8)
    mask[20:90, 30:150] = 255
    return mask


def bcg_bytes(pixels, work, name):
    """What bcg makes of pixels (BGRA or grey) with SETTINGS, through PNG files."""
    source, target = work / f"{name}.png", work / f"{name}.bcg.png"
    cv2.imwrite(str(source), pixels)
    subprocess.run([os.environ["BCG"], "--quiet", str(source), str(target), *OPTIONS],
                   check=True, timeout=60)
    return cv2.imread(str(target), cv2.IMREAD_UNCHANGED)


@pytest.fixture(scope="module")
def krita_run(tmp_path_factory):
    """Every case in one kritarunner session (its start takes seconds)."""
    work = tmp_path_factory.mktemp("krita")
    bgra, grey = random_pixels(4, 1), random_pixels(2, 2)
    cases = []
    for name, pixels, model, selection in [
            ("rgba", bgra, "RGBA", None), ("grey", grey, "GRAYA", None),
            ("hard", bgra, "RGBA", hard_selection()), ("soft", bgra, "RGBA", soft_selection()),
            ("grey_soft", grey, "GRAYA", soft_selection())]:
        np.save(work / f"{name}.npy", pixels)
        case = {"name": name, "pixels": f"{name}.npy", "model": model, "depth": "U8",
                "settings": SETTINGS}
        if selection is not None:
            np.save(work / f"{name}.selection.npy", selection)
            case["selection"] = f"{name}.selection.npy"
        cases.append(case)
    np.save(work / "deep.npy", np.zeros((HEIGHT, WIDTH, 4), np.uint16))
    cases.append({"name": "deep", "pixels": "deep.npy", "model": "RGBA", "depth": "U16",
                  "settings": SETTINGS})
    for name in ("locked", "group"):
        np.save(work / f"{name}.npy", bgra)
        cases.append({"name": name, "pixels": f"{name}.npy", "model": "RGBA", "depth": "U8",
                      "settings": SETTINGS, name: True})
    (work / "cases.json").write_text(json.dumps(cases))
    # The tone filter standing in for the installed one, beside a plug-in that does not
    # describe itself and a library that is no plug-in.
    plugins = work / "plugins"
    plugins.mkdir()
    (plugins / "libbcgfilter.so").symlink_to(os.environ["TONE_PLUGIN"])
    (plugins / "libplain.so").symlink_to(os.environ["PLAIN_PLUGIN"])
    (plugins / "libjunk.so").write_text("no library")
    env = dict(os.environ, BCGFILTER_PLUGIN_PATH=str(plugins), QT_QPA_PLATFORM="offscreen", BCG_KRITA_WORK=str(work),
               HOME=str(work), XDG_CONFIG_HOME=str(work / "config"),
               XDG_DATA_HOME=str(work / "data"), XDG_CACHE_HOME=str(work / "cache"),
               PYTHONPATH=":".join([os.environ["KRITA_PYKRITA"], os.path.dirname(__file__),
                                    os.environ["PYTHONPATH"]]))
    result = subprocess.run([KRITARUNNER, "-s", "krita_cases"], env=env, timeout=240,
                            capture_output=True, text=True)
    done = work / "done"
    assert done.exists(), result.stdout[-3000:] + result.stderr[-3000:]
    assert done.read_text() == "ok", done.read_text()
    return work, bgra, grey


def test_the_described_plug_ins_are_offered_a_point_filter_under_adjust(krita_run):
    work, _, _ = krita_run
    assert json.loads((work / "filters.json").read_text()) == [
        [str(work / "plugins" / "libbcgfilter.so"), "filter/adjust_filters"]]


def out(work, name):
    return np.load(work / f"{name}.out.npy")


def blended(original, adjusted, mask):
    m = mask.astype(np.int64)[..., None] if original.ndim == 3 else mask.astype(np.int64)
    return ((original * (255 - m) + adjusted.astype(np.int64) * m + 127) // 255).astype(np.uint8)


def test_an_rgba_layer_gets_bcgs_bytes(krita_run):
    work, bgra, _ = krita_run
    np.testing.assert_array_equal(out(work, "rgba"), bcg_bytes(bgra, work, "rgba"))


def test_a_grey_layer_gets_bcgs_grey_and_keeps_its_alpha(krita_run):
    work, _, grey = krita_run
    adjusted = out(work, "grey")
    np.testing.assert_array_equal(adjusted[..., 0],
                                  bcg_bytes(np.ascontiguousarray(grey[..., 0]), work, "grey"))
    np.testing.assert_array_equal(adjusted[..., 1], grey[..., 1])


def test_a_hard_selection_adjusts_exactly_the_pixels_inside(krita_run):
    work, bgra, _ = krita_run
    inside = hard_selection() != 0
    expected = np.where(inside[..., None], bcg_bytes(bgra, work, "hard"), bgra)
    np.testing.assert_array_equal(out(work, "hard"), expected)


@pytest.mark.parametrize("name", ["soft", "grey_soft"])
def test_a_soft_selection_blends_by_its_value(krita_run, name):
    work, bgra, grey = krita_run
    original = bgra if name == "soft" else grey[..., 0]
    adjusted = bcg_bytes(np.ascontiguousarray(original), work, name)
    colour = out(work, name) if name == "soft" else out(work, name)[..., 0]
    expected = blended(original, adjusted, soft_selection())
    if name == "soft":
        expected[..., 3] = bgra[..., 3]
    np.testing.assert_array_equal(colour, expected)


@pytest.mark.parametrize("name, says", [
    ("deep", "The layer is RGB (16-bit integer)."),
    ("locked", "“Background” is locked."),
    ("group", "“group” is a group layer; only paint layers can be adjusted.")])
def test_layers_it_does_not_adjust_are_refused_with_the_reason(krita_run, name, says):
    work, _, _ = krita_run
    assert says in (work / f"{name}.refused.txt").read_text()
