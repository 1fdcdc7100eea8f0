"""The Krita side: a menu entry for each installed filter, the plug-in's own dialog over the
active layer, and the adjusted pixels written back into the layer with Krita's progress shown
in the status bar. What is done to the bytes lies in layer_pixels, which needs no Krita."""

import os
import threading

from krita import Extension, Krita
from PyQt5.QtCore import QCoreApplication, QEventLoop, QThread, QElapsedTimer
from PyQt5.QtWidgets import QMessageBox

import bcgfilter

from . import layer_pixels

SETTINGS_GROUP = "bcgfilter"
# Layers up to this many pixels are adjusted faster than a status line could be read.
PROGRESS_FROM_PIXELS = 4_000_000


def installed_filters():
    """The plug-ins that describe themselves among those every host finds
    (bcgfilter.find_plugins()), the Python package's own brightness/contrast/gamma filter
    first unless one of its file name stands in for it; a library that is no plug-in, or one
    that says nothing of itself, is left out."""
    paths = bcgfilter.find_plugins()
    default = bcgfilter.Plugin().path
    if os.path.basename(default) not in map(os.path.basename, paths):
        paths.insert(0, default)
    filters = []
    for path in paths:
        try:
            plugin = bcgfilter.Plugin(path)
        except (RuntimeError, ValueError):
            continue
        if plugin.description is not None:
            filters.append(plugin)
    return filters


def byte_order(plugin):
    """How to hand Krita's blue-first bytes to the plug-in: as they are, or (for a plug-in that
    wants red first) declared red first, so that the package exchanges them on the way."""
    return "rgb" if plugin.description["byte_order"] == "rgb" else "bgr"


def action_id(plugin):
    """A name for the filter's action that stays the same between sessions, for shortcuts."""
    stem = os.path.basename(plugin.path).removesuffix(".so").removeprefix("lib")
    return "bcgfilter_" + "".join(c if c.isalnum() else "_" for c in stem)


def _box(rect):
    return rect.x(), rect.y(), rect.width(), rect.height()


def _check_layer(node, plugin):
    if node is None:
        raise layer_pixels.RefusedLayer("There is no active layer to adjust.")
    if node.type() != "paintlayer":
        kind = node.type().replace("layer", " layer").replace("mask", " mask")
        raise layer_pixels.RefusedLayer(
            f"“{node.name()}” is a {kind}; only paint layers can be adjusted.")
    if node.locked():
        raise layer_pixels.RefusedLayer(f"“{node.name()}” is locked.")
    channels = layer_pixels.pixel_bytes(node.colorModel(), node.colorDepth())
    colour_channels = 4 if channels == 4 else 1
    if colour_channels not in plugin.description["channel_counts"]:
        raise layer_pixels.RefusedLayer(
            f"{plugin.name} does not adjust {'RGB' if channels == 4 else 'greyscale'} layers.")
    return channels


def layer_preview(document, node, plugin):
    """The layer's pixels within the image, as Krita keeps them, for the plug-in's dialog."""
    channels = _check_layer(node, plugin)
    box = layer_pixels.region(_box(node.bounds()), _box(document.bounds()))
    if box is None:
        box = _box(document.bounds())
    pixels = layer_pixels.layer_array(node.pixelData(*box), box[2], box[3], channels)
    return layer_pixels.colour_bytes(pixels)


def adjust_node(document, node, plugin, settings, progress=None):
    """Runs plugin with settings over the paint layer node of document, within its selection
    (soft selections blended), and writes the result back into the layer. Returns the
    adjusted (x, y, width, height), or None when the selection leaves nothing of the layer.
    Raises layer_pixels.RefusedLayer for a layer it does not adjust, ValueError for settings
    the plug-in refuses. progress(done, total) is called while the plug-in runs."""
    channels = _check_layer(node, plugin)
    document.waitForDone()
    selection = document.selection()
    # A filter that reads the pixels around each one gets the whole layer, so that those
    # around the selection are what it reads there.
    bounding = None
    if selection is not None and plugin.description["kind"] == "point":
        bounding = selection.x(), selection.y(), selection.width(), selection.height()
    box = layer_pixels.region(_box(node.bounds()), _box(document.bounds()), bounding)
    if box is None:
        return None
    data = node.pixelData(*box)
    pixels = layer_pixels.layer_array(data, box[2], box[3], channels)
    mask = None if selection is None else layer_pixels.selection_mask(
        selection.pixelData(*box), box[2], box[3])

    def run(colour, hard_mask):
        plugin.run(colour, mask=hard_mask, out=colour, order=byte_order(plugin),
                   progress=progress, **settings)

    layer_pixels.adjust(pixels, run, mask)
    node.setPixelData(data, *box)
    document.refreshProjection()
    document.waitForDone()
    return box


class StatusProgress:
    """The run's progress as a line in the window's status bar, redrawn at most every 100 ms;
    Krita repaints meanwhile but takes no input."""

    def __init__(self, window, label):
        self._bar = window.qwindow().statusBar() if window is not None else None
        self._label = label
        self._clock = QElapsedTimer()
        self._clock.start()

    def __call__(self, done, total):
        if self._bar is None or total <= 0 or self._clock.elapsed() < 100:
            return
        self._clock.restart()
        self.show(f"{self._label}: {100 * done // total} %")

    def show(self, text):
        if self._bar is not None:
            self._bar.showMessage(text)
            QCoreApplication.processEvents(QEventLoop.ExcludeUserInputEvents)

    def clear(self):
        if self._bar is not None:
            self._bar.clearMessage()


def _while_painting(work):
    """work() on a thread of its own while Krita's window keeps repainting (without taking
    input): the dialog is the plug-in's own program, which the call waits for."""
    outcome = {}

    def target():
        try:
            outcome["value"] = work()
        except BaseException as error:  # handed to the caller's thread
            outcome["error"] = error

    thread = threading.Thread(target=target, name="bcgfilter dialog")
    thread.start()
    while thread.is_alive():
        QCoreApplication.processEvents(QEventLoop.ExcludeUserInputEvents, 50)
        QThread.msleep(10)
    if "error" in outcome:
        raise outcome["error"]
    return outcome.get("value")


def menu_location(plugin):
    """Filter > Adjust for a point filter (each pixel from itself), beside Krita's own tone
    filters; Filter > Other for the rest."""
    return "filter/adjust_filters" if plugin.description["kind"] == "point" else \
        "filter/other_filters"


class BcgExtension(Extension):
    """An entry a filter in the Filter menu: the plug-in's dialog with the active layer as its
    preview, then the layer adjusted with the applied settings."""

    def __init__(self, parent):
        super().__init__(parent)
        self._filters = installed_filters()

    def setup(self):
        pass

    def createActions(self, window):
        for plugin in self._filters:
            action = window.createAction(action_id(plugin), f"{plugin.name}...",
                                         menu_location(plugin))
            action.setToolTip(f"Adjusts the active layer with {plugin.name}")
            action.triggered.connect(lambda checked=False, p=plugin: self.adjust_active_layer(p))

    def adjust_active_layer(self, plugin):
        app = Krita.instance()
        document, window = app.activeDocument(), app.activeWindow()
        parent = window.qwindow() if window is not None else None
        if document is None:
            return
        node = document.activeNode()
        try:
            preview = layer_preview(document, node, plugin)
            chosen = _while_painting(lambda: plugin.dialog(preview, order=byte_order(plugin),
                                                           **self._last_settings(plugin)))
            if chosen is None:
                return
            self._remember(plugin, chosen)
            pixels = node.bounds().width() * node.bounds().height()
            progress = StatusProgress(window if pixels >= PROGRESS_FROM_PIXELS else None,
                                      plugin.name)
            progress.show(f"{plugin.name}: adjusting “{node.name()}”")
            try:
                adjust_node(document, node, plugin, chosen, progress)
            finally:
                progress.clear()
        except (layer_pixels.RefusedLayer, ValueError, RuntimeError) as error:
            QMessageBox.warning(parent, plugin.name, str(error))

    @staticmethod
    def _last_settings(plugin):
        text = Krita.instance().readSetting(SETTINGS_GROUP, action_id(plugin), "")
        pairs = (item.partition("=") for item in text.split(";") if "=" in item)
        known = plugin.settings()
        return {key: int(value) for key, _, value in pairs
                if key in known and value.lstrip("-").isdigit()}

    @staticmethod
    def _remember(plugin, settings):
        text = ";".join(f"{key}={value}" for key, value in settings.items()
                        if isinstance(value, int))
        Krita.instance().writeSetting(SETTINGS_GROUP, action_id(plugin), text)
