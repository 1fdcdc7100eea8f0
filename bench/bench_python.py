"""The Python package against its peers, in one run on one machine.

1. bcgfilter.adjust against OpenCV's cv2.LUT and Pillow's Image.point with the same table, on
   full-HD and 8K arrays of one and three channels: into a new array (what all three give by
   default) and, for adjust and cv2.LUT, into an existing one. Medians of interleaved rounds.
2. The Dask batch (python3 -m bcgfilter.batch) of 200 full-HD JPEGs against bcg -o on the same
   files, with local clusters of 1, 2 and 4 worker processes and one a processor: the whole
   command (cluster start included), then on a cluster already running, twice: with new
   worker processes and with workers that have the plug-in and libvips loaded.

    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python.py [--bcg build/bin/bcg]
        [--work /tmp/bcg-bench-python] [--rounds 15] [--skip-batch]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

import cv2
import numpy as np
from PIL import Image

import bcgfilter
from bcgfilter import batch

PARAMS = dict(brightness=20, contrast=30, gamma=15)
SIZES = {"full HD": (1080, 1920), "8K": (4320, 7680)}


def tone_table():
    """The filter's own table for PARAMS, read back through adjust."""
    return bcgfilter.adjust(np.arange(256, dtype=np.uint8).reshape(16, 16), **PARAMS).ravel()


def timed_rounds(cases, rounds):
    """Median milliseconds of each case, the cases interleaved so that the machine's load
    falls on all of them alike."""
    times = {name: [] for name in cases}
    for _ in range(rounds):
        for name, call in cases.items():
            start = time.perf_counter()
            call()
            times[name].append((time.perf_counter() - start) * 1000)
    return {name: statistics.median(t) for name, t in times.items()}


def bench_arrays(rounds):
    table = tone_table()
    print(f"adjust against cv2.LUT and Image.point (median of {rounds} rounds, ms; "
          f"cv2 threads: {cv2.getNumThreads()})")
    print(f"{'':22} {'adjust':>8} {'cv2.LUT':>8} {'point':>8} {'adjust out=':>12} "
          f"{'LUT dst=':>9}  adjust/LUT  out=/dst=")
    for size_name, (h, w) in SIZES.items():
        for channels in (1, 3):
            shape = (h, w) if channels == 1 else (h, w, 3)
            image = np.random.default_rng(1).integers(0, 256, shape, dtype=np.uint8)
            pil = Image.fromarray(image)
            out = np.empty_like(image)
            dst = np.empty_like(image)
            pil_table = list(table) * channels
            assert np.array_equal(bcgfilter.adjust(image, **PARAMS), cv2.LUT(image, table))
            cases = {
                "adjust": lambda: bcgfilter.adjust(image, **PARAMS),
                "cv2.LUT": lambda: cv2.LUT(image, table),
                "point": lambda: pil.point(pil_table),
                "adjust out": lambda: bcgfilter.adjust(image, out=out, **PARAMS),
                "LUT dst": lambda: cv2.LUT(image, table, dst=dst),
            }
            m = timed_rounds(cases, rounds)
            print(f"{size_name + f', {channels} channel' + ('s' if channels > 1 else ''):22} "
                  f"{m['adjust']:8.2f} {m['cv2.LUT']:8.2f} {m['point']:8.2f} "
                  f"{m['adjust out']:12.2f} {m['LUT dst']:9.2f}  "
                  f"{m['cv2.LUT'] / m['adjust']:9.2f}x {m['LUT dst'] / m['adjust out']:9.2f}x")


def make_photos(folder, count):
    """count full-HD JPEGs that compress like photographs: smooth shapes and a little noise."""
    os.makedirs(folder, exist_ok=True)
    y, x = np.mgrid[0:1080, 0:1920].astype(np.float32)
    for i in range(count):
        path = os.path.join(folder, f"{i:03}.jpg")
        if os.path.exists(path):
            continue
        rng = np.random.default_rng(i)
        base = np.stack([128 + 100 * np.sin(x / (150 + 7 * c + i) + y / (230 - 5 * c))
                         for c in range(3)], axis=2)
        noise = rng.normal(0, 4, base.shape)
        pixels = np.clip(base + noise, 0, 255).astype(np.uint8)
        Image.fromarray(pixels).save(path, quality=92)


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def bench_batch(bcg, work, count):
    import distributed
    photos = os.path.join(work, "photos")
    make_photos(photos, count)
    files = sorted(os.path.join(photos, f) for f in os.listdir(photos))[:count]
    out = os.path.join(work, "out")
    options = [f"--{k}={v}" for k, v in PARAMS.items()]
    processors = os.cpu_count()
    print(f"\n{count} full-HD JPEGs on {processors} processors (seconds)")

    def fresh():
        shutil.rmtree(out, ignore_errors=True)
        return out

    print(f"{'bcg -o':34} {wall([bcg, '-q', *options, '-o', fresh(), *files]):6.2f}")
    for workers in (1, 2, 4, processors):
        command = [sys.executable, "-m", "bcgfilter.batch", "-q", f"--workers={workers}",
                   *options, "-o", fresh(), photos]
        whole = wall(command)
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                           processes=True, dashboard_address=None)
        runs = []
        with distributed.Client(cluster) as client:
            client.run(lambda: __import__("bcgfilter.batch"))  # imported before the clock
            for _ in range(2):  # workers new, then with the plug-in and libvips loaded
                start = time.perf_counter()
                assert batch.run(["-q", *options, "-o", fresh(), photos], client=client) == 0
                runs.append(time.perf_counter() - start)
        cluster.close()
        print(f"{f'bcgfilter.batch, {workers} worker' + ('s' if workers > 1 else ''):34} "
              f"{whole:6.2f} (on a running cluster {runs[0]:.2f}, again {runs[1]:.2f})")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    p.add_argument("--bcg", default=os.path.join(here, "..", "build", "bin", "bcg"))
    p.add_argument("--work", default="/tmp/bcg-bench-python")
    p.add_argument("--rounds", type=int, default=15)
    p.add_argument("--photos", type=int, default=200)
    p.add_argument("--skip-batch", action="store_true")
    args = p.parse_args()
    bench_arrays(args.rounds)
    if not args.skip_batch:
        bench_batch(args.bcg, args.work, args.photos)


if __name__ == "__main__":
    main()
