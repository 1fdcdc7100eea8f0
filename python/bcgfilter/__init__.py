"""The bcgfilter plug-in on numpy arrays, and bcg's file pipeline, from Python.

adjust() changes brightness, contrast and gamma of uint8 arrays of shape (H, W), (H, W, 3) or
(H, W, 4), as Pillow, imageio (order="rgb") and OpenCV (order="bgr") give them. Plugin runs any
plug-in of the same interface. adjust_file() reads, adjusts and writes an image file as bcg
does. Runs release the GIL, use the plug-in's worker threads and stop on Ctrl-C.
"""

import functools
import operator
import os
import typing
import warnings

import numpy as np

from . import _native

__all__ = ["adjust", "adjust_file", "blend", "find_plugins", "Parameter", "Plugin"]

_ORDERS = ("rgb", "bgr")


def _check_order(order):
    if order not in _ORDERS:
        raise ValueError(f'order must be "rgb" or "bgr", not {order!r}')


def _check_pixels(image, name):
    if not isinstance(image, np.ndarray) or image.dtype != np.uint8:
        raise TypeError(f"{name} must be a numpy array of uint8")
    if image.ndim == 2 or (image.ndim == 3 and image.shape[2] in (3, 4)):
        return image
    raise ValueError(f"{name} has shape {image.shape}; expected (H, W), (H, W, 3) or (H, W, 4)")


def _check_out(out, image):
    """out must be able to take the result of image: the same refusals for either order."""
    _check_pixels(out, "out")
    if out.shape != image.shape:
        raise ValueError(f"out has shape {out.shape}; the image has {image.shape}")
    if not out.flags.writeable:
        raise ValueError("the output array is read-only")
    if any(stride == 0 and size > 1 for stride, size in zip(out.strides, out.shape)):
        raise ValueError("out repeats its elements (a broadcast view); it cannot take a result")


def _packed(image):
    """Whether the plug-in can read the array where it is: pixel after pixel in each row, rows at
    any distance, upwards too."""
    channels = image.shape[2] if image.ndim == 3 else 1
    return image.strides[1] == channels and (image.ndim == 2 or image.strides[2] == 1)


def _same_view(a, b):
    """Whether two arrays are one view of the same bytes: same address, shape and strides."""
    return (a.__array_interface__["data"][0] == b.__array_interface__["data"][0]
            and a.shape == b.shape and a.strides == b.strides)


def _warn(lines):
    for line in lines:
        warnings.warn(line, stacklevel=4)


def _masks(mask, shape):
    """The plug-in's mask and the blend: a bool mask is hard, one bit a pixel (least significant
    first, rows of (W + 7) // 8 bytes) for the plug-in; a uint8 mask blends, each pixel by its
    value m as in + (adjusted - in) * m / 255 rounded, so that 0 keeps it and 255 adjusts it."""
    if mask is None:
        return None, None
    mask = np.asarray(mask)
    if mask.shape != shape[:2] or mask.dtype not in (np.bool_, np.uint8):
        raise ValueError(f"mask must be a bool or uint8 array of shape {shape[:2]}")
    if mask.dtype == np.uint8:
        return None, np.ascontiguousarray(mask)
    return np.packbits(mask, axis=1, bitorder="little"), None


def _colour_swapped(image):
    """The array with its first and third channel exchanged (a copy)."""
    if image.ndim == 2:
        return image
    order = [2, 1, 0, 3][: image.shape[2]]
    return np.ascontiguousarray(image[..., order])


def _settings_words(settings):
    return [(str(key), str(int(value) if isinstance(value, bool) else value))
            for key, value in settings.items()]


def _as_number(text):
    try:
        return int(text)
    except ValueError:
        return text


class Parameter(typing.NamedTuple):
    """One setting a plug-in describes: its key, its type ("integer", "boolean" or "channel
    set", a sum of switch bits), the range it accepts, its default, the step of a slider, a label
    and a one-line description; a channel set's switches as (bit, byte of the pixel, label)."""

    key: str
    type: str
    minimum: int
    maximum: int
    default: int
    step: int
    label: str
    description: str
    switches: tuple

    def check(self, value, name=None):
        """value as the plug-in takes it; ValueError in the plug-in's words when it does not,
        naming the setting as name (its key unless given)."""
        name = self.key if name is None else name
        if self.type == "boolean" and isinstance(value, (bool, np.bool_)):
            value = int(value)
        try:
            number = operator.index(value)
        except TypeError:
            raise ValueError(f'"{name}" takes a whole number {self.minimum}..{self.maximum}, '
                             f"not {value!r}") from None
        if not self.minimum <= number <= self.maximum:
            raise ValueError(_native.out_of_range_message(name, number, self.minimum,
                                                          self.maximum))
        return number


class Plugin:
    """A plug-in of the bcgfilter interface, by default the installed brightness/contrast/gamma
    filter. Its settings are its own keys (e.g. Brightness, Radius), given as keyword arguments;
    for a plug-in that describes them (see parameters) a key it does not have is a TypeError and
    a value outside its range a ValueError, before the plug-in is called.

    order says how the last axis of colour arrays is laid out: the plug-in reads blue first
    ("bgr", as OpenCV gives them); "rgb" arrays are exchanged on the way in and out.
    """

    def __init__(self, path=None):
        """path: a str, bytes or os.PathLike name of the library, as the file system has it."""
        self._plugin = _native.Plugin(None if path is None else os.fsencode(path))
        self._description = self._plugin.description()
        if self._description is None:
            self._parameters = None
        else:
            self._parameters = {
                p["key"]: Parameter(**{**p, "switches": tuple(p["switches"])})
                for p in self._description["parameters"]}

    @property
    def parameters(self):
        """The settings the plug-in describes, by key in the order it gives them (a dict of
        Parameter), or None for a plug-in that does not describe them."""
        return None if self._parameters is None else dict(self._parameters)

    @property
    def kind(self):
        """"point", "neighbourhood" or "whole image" as the plug-in describes itself, or None."""
        return None if self._description is None else self._description["kind"]

    def _checked(self, settings):
        """settings with each value as the plug-in takes it; keys are matched as the settings
        tree matches them, without regard to case."""
        if self._parameters is None:
            return settings
        by_name = {key.upper(): p for key, p in self._parameters.items()}
        checked = {}
        for key, value in settings.items():
            parameter = by_name.get(str(key).upper())
            if parameter is None:
                if _native.is_host_key(str(key)):
                    checked[key] = value  # refused by the binding, with its reason
                    continue
                raise TypeError(f"{self.name} has no setting {key!r}; its settings are "
                                + ", ".join(self._parameters))
            checked[key] = parameter.check(value)
        return checked

    path = property(lambda self: self._plugin.path)
    name = property(lambda self: self._plugin.name)
    group = property(lambda self: self._plugin.group)
    filter_version = property(lambda self: self._plugin.filter_version)
    api_version = property(lambda self: self._plugin.api_version)
    can_localize = property(lambda self: self._plugin.can_localize)

    def __repr__(self):
        return f"<bcgfilter.Plugin {self.name!r} version {self.filter_version} ({self.path})>"

    @property
    def description(self):
        """What the plug-in says of itself, or None if it says nothing: its kind ("point",
        "neighbourhood", "whole image"), whether a 256-value ramp tabulates it, the byte order
        it wants, its channel counts and its parameters (key, type, range, default, step,
        label, description)."""
        return self._description

    def settings(self):
        """The plug-in's settings with their defaults, as it completes them."""
        return {key: _as_number(value) for key, value in self._plugin.parameters()}

    def run(self, image, *, mask=None, out=None, order="bgr", progress=None, **settings):
        """The adjusted image: a new array, or out (which may be image itself) filled.

        progress, if given, is called with (pixels done, pixels in all) while the run goes on.
        """
        _check_order(order)
        image = _check_pixels(image, "image")
        if out is not None:
            _check_out(out, image)
        settings = self._checked(settings)
        if order == "rgb" and image.ndim == 3:
            result = self._run(_colour_swapped(image), mask, None, progress, settings, True)
            if out is None:
                return _colour_swapped(result)
            out[...] = _colour_swapped(result)
            return out
        return self._run(image, mask, out, progress, settings, True)

    def _run(self, image, mask, out, progress, settings, prefill):
        """Runs from image into out. prefill: the result must start as a copy of image, since
        the plug-in leaves some bytes alone (masked-out pixels, alpha), which keep the input's
        values. In place only when out is the very view of image; out overlapping image any
        other way gets the result of reading image as it was before the run."""
        bits, blend = _masks(mask, image.shape)
        if out is not None:
            _check_out(out, image)
        if image.size == 0:  # no pixel to adjust, nothing for the plug-in to refuse
            return image.copy() if out is None else out
        in_place = out is not None and _same_view(out, image)
        if out is not None and not in_place and np.may_share_memory(out, image):
            image = image.copy()
        if not _packed(image):
            image = np.ascontiguousarray(image)
        target = out if out is not None and _packed(out) else np.empty(image.shape, np.uint8)
        if prefill and not _same_view(target, image):
            target[...] = image
        _warn(self._plugin.run(image, target, _settings_words(settings), bits, blend, progress))
        if out is not None and target is not out:
            out[...] = target
            return out
        return target

    def dialog(self, image, *, order="bgr", **settings):
        """The plug-in's dialog over image; the settings the user applied, or None when the
        dialog was cancelled."""
        _check_order(order)
        image = _check_pixels(image, "image")
        settings = self._checked(settings)
        preview = _colour_swapped(image) if order == "rgb" else np.ascontiguousarray(image)
        chosen = self._plugin.dialog(preview, _settings_words(settings))
        if chosen is None:
            return None
        return {key: _as_number(value) for key, value in chosen}


def find_plugins():
    """The paths of the plug-in libraries every host finds: those in the folders of
    BCGFILTER_PLUGIN_PATH (colon-separated, searched first), then those of the installed
    plug-in folders; a file name found earlier hides the same name later."""
    return _native.find_plugins()


@functools.lru_cache(maxsize=None)
def _tone_filter():
    return Plugin()


# The tone filter's keys, as the plug-in names them: adjust()'s keywords are the first three in
# lower case; the fourth, the Selector, comes from channels=.
*_ADJUSTMENT_KEYS, _SELECTOR_KEY = _native.TONE_KEYS


def _tone_parameter(plugin, key, name=None):
    """The tone filter's parameter key. name, the keyword that gives it, is what a refusal of
    another plug-in names (see _file_tone_parameter)."""
    parameter = (plugin._parameters or {}).get(key)
    if parameter is None:
        raise RuntimeError(f"{plugin.path}: the plug-in does not describe its {key}; it is not "
                           "the brightness/contrast/gamma filter")
    return parameter


def _channel_choice(channels):
    """For each adjustment, the channels that channels= names for it (letter bits), or None:
    bcg's --channels words, or letters for all three adjustments."""
    if channels is None:
        return (None, None, None)
    words = channels if "=" in channels else f"b={channels},c={channels},g={channels}"
    try:
        return tuple(_native.parse_channel_choice(words))
    except ValueError as error:
        raise ValueError(f"channels: {error}") from None


def _tone_choice(parameter, values, channels, selector=None, optional=True):
    """The tone settings the keywords give, each checked against parameter(key)'s range and
    refused naming the keyword: the four values in the order of the filter's keys (None where
    the keyword was not given, when optional) and the channel choice. The Selector is given
    either as a number or as channels, not both."""
    if selector is not None and channels is not None:
        raise ValueError("selector and channels both choose the channels: give one of them")
    given = {**values, _SELECTOR_KEY.lower(): selector}
    params = tuple(None if key == _SELECTOR_KEY and selector is None
                   or optional and given[key.lower()] is None
                   else parameter(key, key.lower()).check(given[key.lower()], key.lower())
                   for key in _native.TONE_KEYS)
    if channels is not None:
        parameter(_SELECTOR_KEY, "channels")  # channels= changes the Selector
    return params, _channel_choice(channels)


def _tone_settings(plugin, values, channels, red_first):
    """The tone filter's settings for adjust()'s keywords: the Selector's default with the
    switches channels names changed; for red-first pixels its red and blue switches change
    places."""
    params, choice = _tone_choice(functools.partial(_tone_parameter, plugin), values, channels,
                                  optional=False)
    settings = dict(zip(_ADJUSTMENT_KEYS, params))
    selector = _native.apply_channel_choice(choice, _tone_parameter(plugin, _SELECTOR_KEY).default)
    if red_first:
        selector = plugin._plugin.red_first_value(_SELECTOR_KEY, selector)
    settings[_SELECTOR_KEY] = selector
    return settings


def adjust(image, brightness=0, contrast=0, gamma=0, channels=None, mask=None, order="rgb",
           out=None, progress=None):
    """Brightness (-255..255), contrast (-127..127) and gamma (-100..100) of image.

    channels: the channels each adjustment changes, as bcg's --channels takes them
    ("b=rg,g=b": brightness on red and green, gamma on blue; b, c, g or brightness, contrast,
    gamma), or letters for all three ("rg"); None changes every colour channel. A grey image has
    one channel, which the blue choices govern (a UserWarning says so when an adjustment is set
    for r or g alone). Alpha is never changed. mask: an (H, W) array; bool: only its True pixels
    change; uint8: each pixel changes by its value m, to in + (adjusted - in) * m / 255 rounded
    (0 keeps it, 255 adjusts it). Pixels and bytes the run leaves (masked out, alpha) hold
    image's values in the result, in out too. out: an array of the same shape to fill; the very
    view of image (same address, shape and strides) adjusts in place, and an out that overlaps
    image in any other way gets what a copy of image would give. Otherwise a new array is
    returned.
    """
    _check_order(order)
    image = _check_pixels(image, "image")
    plugin = _tone_filter()
    settings = _tone_settings(plugin, dict(brightness=brightness, contrast=contrast, gamma=gamma),
                              channels, order == "rgb" and image.ndim == 3)
    # The filter writes every colour byte of the pixels it selects: a new array needs the
    # input's bytes only where it leaves some (alpha, masked-out pixels).
    prefill = mask is not None or image.ndim == 3 and image.shape[2] == 4
    return plugin._run(image, mask, out, progress, settings, prefill)


def _word(text):
    """A command-line word as bcg takes it: bytes, names as the file system has them."""
    return os.fsencode(text)


def blend(image, adjusted, mask, out=None):
    """adjusted blended into image by a uint8 mask of shape (H, W), as every host of the plug-in
    blends a soft mask: each byte of a pixel becomes image + (adjusted - image) * m / 255 rounded
    to the nearest integer, m the pixel's mask value (0 keeps image, 255 gives adjusted). Returns
    a new array, or fills out (which may be image or adjusted)."""
    image = _check_pixels(image, "image")
    adjusted = _check_pixels(adjusted, "adjusted")
    mask = np.asarray(mask)
    if adjusted.shape != image.shape:
        raise ValueError(f"adjusted has shape {adjusted.shape}; the image has {image.shape}")
    if mask.shape != image.shape[:2] or mask.dtype != np.uint8:
        raise ValueError(f"mask must be a uint8 array of shape {image.shape[:2]}")
    if out is not None:
        _check_out(out, image)
    target = np.empty_like(image, order="C") if out is None else out
    packed = target if _packed(target) else np.empty_like(target, order="C")
    _native.blend(image if _packed(image) else np.ascontiguousarray(image),
                  adjusted if _packed(adjusted) else np.ascontiguousarray(adjusted),
                  np.ascontiguousarray(mask), packed)
    if packed is not target:
        target[...] = packed
    return target


def _option_words(options):
    """bcg's command-line options for the file options given as keyword arguments:
    allow_8bit=True is --allow-8bit, quality=90 is --quality=90, set={"Radius": 3} is
    --set=Radius=3; names (mask=, preset=, plugin=) may be str, bytes or os.PathLike."""
    words = []
    for key, value in options.items():
        name = "--" + key.replace("_", "-")
        if key == "set":
            words += [_word(f"--set={k}={v}") for k, v in value.items()]
        elif value is True:
            words.append(_word(name))
        elif isinstance(value, (str, bytes, os.PathLike)):
            words.append(_word(name + "=") + os.fsencode(value))
        elif value is not None and value is not False:
            words.append(_word(f"{name}={value}"))
    return words


@functools.lru_cache(maxsize=None)
def _file_plugin(path):
    return _tone_filter() if path is None else Plugin(path)


def _file_tone_parameter(plugin, key, name):
    """The parameter key of the plug-in that adjusts a file: as it describes it, or, for one
    that describes nothing but has the key, with the tone filter's range. A plug-in without it
    is refused naming the keyword, name."""
    if plugin.parameters is not None:
        parameter = plugin.parameters.get(key)
    else:
        parameter = _tone_parameter(_tone_filter(), key) if key in plugin.settings() else None
    if parameter is None:
        settings = ", ".join(plugin.parameters or plugin.settings()) or "none"
        raise ValueError(f"{name}: {plugin.name} ({plugin.path}) has no setting {key}; "
                         f"its settings are {settings} (give them with set=)")
    return parameter


def adjust_file(src, dst, brightness=None, contrast=None, gamma=None, channels=None,
                selector=None, **options):
    """Reads src, adjusts it and writes dst as `bcg SRC DST` does: metadata kept, the output
    written to a temporary file and renamed into place. src and dst are str, bytes or
    os.PathLike names.

    brightness, contrast, gamma and channels are adjust()'s, checked the same way; those not
    given keep the value of preset= (or the filter's default); selector= gives the channel
    switches as one number instead of channels. options are bcg's other long options
    (mask="m.png", quality=90, plugin=PATH, set={...}, allow_8bit=True).

    dst may be src itself (in place); any other file that exists is replaced only with
    overwrite=True, else FileExistsError. A damaged src (its decoder warned) raises
    RuntimeError unless allow_damaged=True. What was not done as asked (metadata the output
    format cannot hold, damage let through) comes as a UserWarning with bcg's words."""
    plugin_path = options.get("plugin")
    # By its absolute name: the cache outlives a change of the working folder.
    plugin = _file_plugin(None if plugin_path is None
                          else os.path.abspath(os.fsencode(plugin_path)))
    params, choice = _tone_choice(functools.partial(_file_tone_parameter, plugin),
                                  dict(brightness=brightness, contrast=contrast, gamma=gamma),
                                  channels, selector)
    words = _option_words(options) + [b"--quiet", b"--", os.fsencode(src), os.fsencode(dst)]
    from . import _files  # bcg's file pipeline and libvips, loaded by the first file
    for line in _files.adjust_file(words, params=params, channels=choice):
        warnings.warn(line.removeprefix("bcg: "), stacklevel=2)
