"""The filter's formulas written out with numpy, independently of the plug-in's code: what the
Python tests compare adjusted arrays with."""

import numpy as np

_ENTRIES = np.arange(256, dtype=np.float64)


def _clamp(values):
    return np.clip(values, 0, 255)


def brightness_table(b):
    return _clamp(_ENTRIES + b)


def contrast_table(c):
    factor = (c + 127.0) / 127.0 if c + 127.0 < 128.0 else 128.0 / (128.0 - c)
    return _clamp(np.trunc((_ENTRIES - 127) * factor) + 127)


def gamma_table(g):
    e = g / 25.0 + 1.0 if g > 0 else (g + 100.0) / 125.0 + 0.2
    return _clamp(np.trunc(np.power(_ENTRIES / 255.0, 1.0 / e) * 255.0))


def channel_table(brightness, contrast, gamma, adjusted):
    """The table of one channel; adjusted names the adjustments that apply to it ("bcg")."""
    table = _ENTRIES
    for letter, value, make in (("b", brightness, brightness_table),
                                ("c", contrast, contrast_table),
                                ("g", gamma, gamma_table)):
        if letter in adjusted:
            table = make(value)[table.astype(np.intp)]
    return table.astype(np.uint8)


def reference(image, brightness=0, contrast=0, gamma=0, channels=None, mask=None, order="rgb"):
    """image adjusted as the filter adjusts it, through a bool mask (hard) or a uint8 one (blended). channels as adjust() takes them: letters of
    r, g, b for every adjustment, or "b=rg,g=b"; a grey image follows the blue choices."""
    choices = {"b": "rgb", "c": "rgb", "g": "rgb"}
    if channels is not None:
        if "=" in channels:
            choices = {"b": "", "c": "", "g": ""}
            for item in channels.split(","):
                key, _, letters = item.partition("=")
                choices[key[0]] = letters
        else:
            choices = dict.fromkeys("bcg", channels)
    names = "b" if image.ndim == 2 else (order if order == "rgb" else "bgr")
    out = image.copy()
    colour = out if image.ndim == 2 else out[..., :3]
    for axis, name in enumerate(names):
        adjusted = "".join(a for a in "bcg" if name in choices[a])
        table = channel_table(brightness, contrast, gamma, adjusted)
        view = colour if image.ndim == 2 else colour[..., axis]
        view[...] = table[view]
    if mask is not None and np.asarray(mask).dtype == np.bool_:
        out[~np.asarray(mask)] = image[~np.asarray(mask)]
    elif mask is not None:  # uint8: in + (adjusted - in) * m / 255, to the nearest integer
        m = np.asarray(mask, dtype=np.float64)[..., None] if image.ndim == 3 else mask
        before = image.astype(np.float64)
        out = np.floor(before + (out - before) * m / 255 + 0.5).astype(np.uint8)
    return out
