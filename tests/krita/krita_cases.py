"""Run inside Krita by kritarunner (`kritarunner -s krita_cases`): each case of
$BCG_KRITA_WORK/cases.json is a document made here, its layer filled with the case's pixels,
its selection set, and the extension's adjustment run with the case's settings; the layer's
bytes afterwards go to NAME.out.npy, a refusal's message to NAME.refused.txt. The filters the
extension offers, with their menus, go to filters.json."""

import json
import os
import pathlib
import traceback

import numpy as np
from krita import Krita, Selection

from bcgfilter_krita import extension, layer_pixels


def run_case(case, work, plugin):
    pixels = np.load(work / case["pixels"])
    height, width = pixels.shape[:2]
    document = Krita.instance().createDocument(width, height, case["name"], case["model"],
                                               case["depth"], "", 72.0)
    node = document.topLevelNodes()[0]  # without a view there is no active node
    node.setPixelData(pixels.tobytes(), 0, 0, width, height)
    if case.get("locked"):
        node.setLocked(True)
    if case.get("group"):
        node = document.createGroupLayer("group")
        document.rootNode().addChildNode(node, None)
    if case.get("selection"):
        mask = np.load(work / case["selection"])
        selection = Selection()
        selection.setPixelData(mask.tobytes(), 0, 0, width, height)
        document.setSelection(selection)
    try:
        extension.adjust_node(document, node, plugin, case["settings"])
    except layer_pixels.RefusedLayer as refusal:
        (work / f"{case['name']}.refused.txt").write_text(str(refusal))
    else:
        out = np.frombuffer(bytes(node.pixelData(0, 0, width, height)), np.uint8)
        np.save(work / f"{case['name']}.out.npy", out.reshape(pixels.shape))
    document.close()


def __main__(args):
    work = pathlib.Path(os.environ["BCG_KRITA_WORK"])
    try:
        filters = extension.installed_filters()
        (work / "filters.json").write_text(json.dumps(
            [[plugin.path, extension.menu_location(plugin)] for plugin in filters]))
        plugin = filters[0]
        for case in json.loads((work / "cases.json").read_text()):
            run_case(case, work, plugin)
        (work / "done").write_text("ok")
    except Exception:
        (work / "done").write_text(traceback.format_exc())
