#!/usr/bin/python3
"""Damaged copies of a JPEG file, the same bytes on every machine and every run.

    damage_jpeg.py IN OUT replace COUNT SEED   COUNT bytes of the compressed pixels replaced
    damage_jpeg.py IN OUT flip COUNT [BEFORE]  COUNT bytes inverted, from the middle of them or
                                               from BEFORE bytes before their end
    damage_jpeg.py IN OUT cut FRACTION         the file cut short after FRACTION of its bytes

Only the compressed pixels (after the first scan's header, before the end marker) are
touched, so the header stays readable and the damage is the decoder's to find.
"""

import sys


def _numbers(seed):
    """A 64-bit linear congruential generator: the same numbers wherever Python runs."""
    state = seed & (2**64 - 1)
    while True:
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        yield state >> 33


def pixel_data(data):
    """(start, end) of the compressed pixels: after the first SOS segment, before EOI."""
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker, length = data[at + 1], data[at + 2] << 8 | data[at + 3]
        if marker == 0xDA:
            end = data.rfind(b"\xff\xd9")
            return at + 2 + length, end if end > at else len(data)
        at += 2 + length
    raise ValueError("no scan in this JPEG file")


def replaced(data, count, seed):
    start, end = pixel_data(data)
    out = bytearray(data)
    numbers = _numbers(seed)
    for _ in range(count):
        out[start + next(numbers) % (end - start)] = next(numbers) & 0xFF
    return bytes(out)


def flipped(data, count, before=None):
    start, end = pixel_data(data)
    out = bytearray(data)
    first = (start + end) // 2 if before is None else max(start, end - before)
    for i in range(first, min(first + count, end)):
        out[i] ^= 0xFF
    return bytes(out)


def cut(data, fraction):
    return data[: int(len(data) * fraction)]


def main(argv):
    source, target, how, *values = argv
    data = open(source, "rb").read()
    if how == "replace":
        damaged = replaced(data, int(values[0]), int(values[1]))
    elif how == "flip":
        damaged = flipped(data, int(values[0]), int(values[1]) if len(values) > 1 else None)
    elif how == "cut":
        damaged = cut(data, float(values[0]))
    else:
        raise SystemExit(f"unknown damage {how!r} (replace, flip or cut)")
    open(target, "wb").write(damaged)


if __name__ == "__main__":
    main(sys.argv[1:])
