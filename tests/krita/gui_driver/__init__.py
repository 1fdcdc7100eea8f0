"""Drives Krita as a user would, for krita_gui_test.sh: opens a document of the test's pixels
in a window, looks for the extension's entry under Filter > Adjust and chooses it twice (the
test cancels the first dialog and applies the second), notes whether cancelling kept the layer
and saves the layer's bytes at the end; then reads the message a 16-bit layer gets, and quits. What it finds goes to $BCG_KRITA_WORK."""

import json
import os
import pathlib
import traceback

import numpy as np
from krita import Extension, Krita
from PyQt5.QtCore import QTimer
from PyQt5.QtGui import QGuiApplication
from PyQt5.QtWidgets import QApplication

ACTION = "bcgfilter_bcgfilter"
WORK = pathlib.Path(os.environ["BCG_KRITA_WORK"])


def adjust_entries(window):
    """The texts of the entries under Filter > Adjust of the window's menu bar."""
    for menu in window.menuBar().actions():
        if menu.menu() and menu.text().replace("&", "") == "Filter":
            for adjust in menu.menu().actions():
                if adjust.menu() and adjust.text().replace("&", "") == "Adjust":
                    return [entry.text() for entry in adjust.menu().actions()]
    return []


def screenshot():
    QGuiApplication.primaryScreen().grabWindow(0).save(os.environ["BCG_KRITA_SCREENSHOT"])


def read_and_close_message(report):
    box = QApplication.activeModalWidget()
    report["message"] = box.text() if box is not None else None
    if box is not None:
        box.accept()


class Driver(Extension):
    def setup(self):
        pass

    def createActions(self, window):
        QTimer.singleShot(3000, self.drive)

    def drive(self):
        report = {}
        try:
            app = Krita.instance()
            window = app.activeWindow()
            pixels = np.load(WORK / "input.npy")
            height, width = pixels.shape[:2]
            document = app.createDocument(width, height, "photo", "RGBA", "U8", "", 72.0)
            node = document.topLevelNodes()[0]
            node.setPixelData(pixels.tobytes(), 0, 0, width, height)
            window.addView(document)
            document.refreshProjection()
            report["entries"] = adjust_entries(window.qwindow())
            if os.environ.get("BCG_KRITA_SCREENSHOT"):
                QTimer.singleShot(6000, screenshot)
            app.action(ACTION).trigger()  # cancelled
            unchanged = np.frombuffer(bytes(node.pixelData(0, 0, width, height)), np.uint8)
            report["cancel_kept_the_layer"] = bool(np.array_equal(unchanged, pixels.ravel()))
            app.action(ACTION).trigger()  # applied
            adjusted = np.frombuffer(bytes(node.pixelData(0, 0, width, height)), np.uint8)
            np.save(WORK / "output.npy", adjusted.reshape(pixels.shape))
            document.setModified(False)
            deep = app.createDocument(width, height, "deep", "RGBA", "U16", "", 72.0)
            window.addView(deep)
            QTimer.singleShot(1000, lambda: read_and_close_message(report))
            app.action(ACTION).trigger()  # refused with a message box
            deep.setModified(False)
        except Exception:
            report["error"] = traceback.format_exc()
        (WORK / "report.json").write_text(json.dumps(report))
        Krita.instance().action("file_quit").trigger()


Krita.instance().addExtension(Driver(Krita.instance()))
