"""bcgfilter.Plugin with the tone filter and with the box-blur example."""

import os
import signal
import subprocess
import sys
import threading

import numpy as np
import pytest
from PIL import Image

import bcgfilter

BOX_BLUR = os.environ["BOX_BLUR_PLUGIN"]
LEVELS = os.environ["LEVELS_PLUGIN"]
UNDESCRIBED = os.environ["UNDESCRIBED_PLUGIN"]
MEETING = os.environ["MEETING_PLUGIN"]


def random_image(shape, seed=4):
    return np.random.default_rng(seed).integers(0, 256, shape, dtype=np.uint8)


def test_the_tone_filter_describes_itself_and_runs_as_adjust():
    plugin = bcgfilter.Plugin()
    assert plugin.name == "Brightness / Contrast / Gamma"
    assert plugin.api_version == 1020000
    assert plugin.settings() == {"Brightness": 0, "Contrast": 0, "Gamma": 0, "Selector": 511}
    image = random_image((17, 29, 4))
    # Selector 64 | 32 | 2: brightness on blue, contrast on red, gamma on green.
    result = plugin.run(image, Brightness=40, Contrast=30, Gamma=-20, Selector=64 | 32 | 2)
    expected = bcgfilter.adjust(image, brightness=40, contrast=30, gamma=-20,
                                channels="b=b,c=r,g=g", order="bgr")
    assert np.array_equal(result, expected)


def test_the_description_and_the_plug_in_search(tmp_path, monkeypatch):
    description = bcgfilter.Plugin().description
    assert (description["kind"], description["tabulable"]) == ("point", True)
    assert [p["key"] for p in description["parameters"]] == [
        "Brightness", "Contrast", "Gamma", "Selector"]
    assert description["parameters"][0]["minimum"] == -255
    assert description["parameters"][3]["switches"][0] == (256, 2, "Brightness: red")
    (tmp_path / "libtone.so").symlink_to(bcgfilter.Plugin().path)
    monkeypatch.setenv("BCGFILTER_PLUGIN_PATH", str(tmp_path))
    assert bcgfilter.find_plugins()[0] == str(tmp_path / "libtone.so")


@pytest.mark.parametrize("shape, order", [((40, 50), "bgr"), ((40, 50, 3), "rgb"),
                                          ((40, 50, 4), "bgr")])
def test_box_blur_as_bcg_runs_it(tmp_path, shape, order):
    plugin = bcgfilter.Plugin(BOX_BLUR)
    assert plugin.path == BOX_BLUR
    assert "Radius" in plugin.settings()
    image = random_image(shape)
    Image.fromarray(image).save(tmp_path / "in.png")
    subprocess.run([os.environ["BCG"], "-q", "--plugin", BOX_BLUR, "--set", "Radius=3",
                    tmp_path / "in.png", tmp_path / "out.png"], check=True)
    from_bcg = np.asarray(Image.open(tmp_path / "out.png"))
    view = np.ascontiguousarray(image[::-1])[::-1]
    assert np.array_equal(plugin.run(view, Radius=3, order=order), from_bcg)
    out = np.zeros_like(image)
    assert plugin.run(image, Radius=3, out=out, order=order) is out
    assert np.array_equal(out, from_bcg)


@pytest.mark.parametrize("settings, error, text", [
    (dict(Radius=51), ValueError, r'"Radius" 51 is outside 0\.\.50'),
    (dict(Radius="wide"), ValueError, "Radius"),
    (dict(Mask=1), ValueError, "the binding sets Mask itself"),
])
def test_refusals_carry_the_plugins_message(settings, error, text):
    with pytest.raises(error, match=text):
        bcgfilter.Plugin(BOX_BLUR).run(random_image((8, 8, 3)), **settings)


def test_parameters_are_the_plugins_description():
    radius = bcgfilter.Plugin(BOX_BLUR).parameters["Radius"]
    assert radius == bcgfilter.Parameter("Radius", "integer", 0, 50, 1, 1, "Radius",
                                         "Pixels averaged on each side of a pixel", ())
    assert bcgfilter.Plugin(BOX_BLUR).kind == "neighbourhood"
    levels = bcgfilter.Plugin(LEVELS)
    assert list(levels.parameters) == [f"{name}{c}" for c in range(4)
                                       for name in ("Black", "White", "Midtones")]
    assert levels.parameters["Midtones2"][2:5] == (10, 1000, 100)
    selector = bcgfilter.Plugin().parameters["Selector"]
    assert selector.type == "channel set" and len(selector.switches) == 9
    assert (256, 2, "Brightness: red") in selector.switches


@pytest.mark.parametrize("plugin, settings, error, text", [
    (BOX_BLUR, dict(Raduis=3), TypeError, "Box blur has no setting 'Raduis'; its settings are "
                                          "Radius"),
    (BOX_BLUR, dict(radius=2.5), ValueError, r'"Radius" takes a whole number 0\.\.50, not 2\.5'),
    (LEVELS, dict(Black1=255), ValueError, r'"Black1" 255 is outside 0\.\.254'),
    (None, dict(Gamma=101), ValueError, r'"Gamma" 101 is outside -100\.\.100'),
])
def test_keywords_are_checked_before_the_call(plugin, settings, error, text):
    with pytest.raises(error, match=text):
        bcgfilter.Plugin(plugin).run(random_image((8, 8, 3)), **settings)


def test_a_plugin_without_a_description_still_runs():
    plugin = bcgfilter.Plugin(UNDESCRIBED)
    assert plugin.parameters is None and plugin.kind is None
    # The probe writes 10, 20, 30 into bytes 0, 1, 2 whatever it is given.
    result = plugin.run(random_image((4, 5, 3)), Level=3, Anything=1)
    assert np.array_equal(result, np.broadcast_to([10, 20, 30], (4, 5, 3)))


def test_a_library_that_is_no_plugin():
    with pytest.raises(RuntimeError, match="cannot load the plug-in"):
        bcgfilter.Plugin("/nonexistent/libnothing.so")


@pytest.mark.skipif(not os.environ.get("BCG_DIALOG_BUILT"),
                    reason="built with -DBCG_DIALOG=OFF: there is no dialog program")
def test_the_dialog_needs_a_display():
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    code = ("import numpy, bcgfilter\n"
            "try:\n"
            "    bcgfilter.Plugin().dialog(numpy.zeros((8, 8, 3), numpy.uint8))\n"
            "except RuntimeError as e:\n"
            "    print(e)\n")
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                            text=True, timeout=60, check=True)
    assert "CreateFilterSettings: no display to show the settings dialog on" in result.stdout


def long_run(progress, image=None, out=None):
    """A run of about a tenth of a second on this machine: the widest blur of a large image."""
    image = np.zeros((4000, 4000, 3), np.uint8) if image is None else image
    return bcgfilter.Plugin(BOX_BLUR).run(image, Radius=50, out=out, progress=progress)


@pytest.mark.parametrize("progress", [None, lambda done, total: None],
                         ids=["without progress", "with progress"])
def test_two_threads_run_at_once(progress):
    """Each run of the meeting plug-in waits inside it until the other has come (a minute at
    most, then it fails): both end well only if the two threads were in the plug-in at once,
    each having let go of the GIL for the other to start its run."""
    image = random_image((40, 30, 3))
    results = {}

    def run(name):
        try:
            results[name] = bcgfilter.Plugin(MEETING).run(image, progress=progress)
        except Exception as error:  # noqa: BLE001 (reported by the assertion below)
            results[name] = error

    threads = [threading.Thread(target=run, args=(name,)) for name in "ab"]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for name, result in results.items():
        assert isinstance(result, np.ndarray), f"run {name}: {result}"
        assert np.array_equal(result, image)
    assert sorted(results) == ["a", "b"]


def test_a_run_alone_in_the_meeting_plug_in_fails_after_its_patience():
    """The meeting's time-out ends a run that has no partner, so that the test above fails
    rather than hangs."""
    with pytest.raises(ValueError, match="no other run came within 1 s"):
        bcgfilter.Plugin(MEETING).run(random_image((4, 4, 3)), Patience=1)


def test_keyboard_interrupt_stops_the_run():
    image = random_image((4000, 4000, 3))
    seen = []

    def interrupt(done, total):
        seen.append((done, total))
        if len(seen) == 1:
            os.kill(os.getpid(), signal.SIGINT)

    out = np.zeros_like(image)
    with pytest.raises(KeyboardInterrupt):
        long_run(interrupt, image, out)
    assert seen[0][0] < seen[0][1], "the run had ended before it was interrupted"
    assert len(seen) == 1, "progress was reported after the interrupt"
    # The run stopped short of the end; the next one is not disturbed.
    assert not np.array_equal(out, long_run(None, image))


def test_keyboard_interrupt_stops_a_run_without_progress_callback():
    image = random_image((4000, 4000, 3))
    out = image.copy()
    sent = threading.Event()

    def interrupt_once_under_way():
        while np.array_equal(out[::97, ::89], image[::97, ::89]):
            pass
        os.kill(os.getpid(), signal.SIGINT)
        sent.set()

    watcher = threading.Thread(target=interrupt_once_under_way)
    watcher.start()
    with pytest.raises(KeyboardInterrupt):
        try:
            long_run(None, image, out)
        finally:
            watcher.join()
    assert sent.is_set()
    assert not np.array_equal(out, long_run(None, image)), "the run went on to the end"
