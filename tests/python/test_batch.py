"""python3 -m bcgfilter.batch on a local Dask cluster of several worker processes."""

import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

from bcgfilter import batch

distributed = pytest.importorskip("distributed")

OPTIONS = ["--brightness=25", "--contrast=-10", "--gamma=15", "--quality=88"]
PHOTOS = 40


@pytest.fixture(scope="module")
def photos(tmp_path_factory):
    """About forty photographs, in two folders, with EXIF."""
    folder = tmp_path_factory.mktemp("photos")
    rng = np.random.default_rng(5)
    exif = Image.Exif()
    exif[0x010E] = "a generated photograph"
    for i in range(PHOTOS):
        sub = folder / ("a" if i % 2 else "b")
        sub.mkdir(exist_ok=True)
        pixels = rng.integers(0, 256, (480 + i, 640, 3), dtype=np.uint8)
        Image.fromarray(pixels).save(sub / f"photo{i:02}.jpg", quality=90, exif=exif)
    return folder


@pytest.fixture(scope="module")
def expected(photos, tmp_path_factory):
    """What bcg -o writes for the collection."""
    out = tmp_path_factory.mktemp("bcg")
    files = sorted(str(p) for p in photos.glob("*/*.jpg"))
    subprocess.run([os.environ["BCG"], "-q", *OPTIONS, "-o", out, *files], check=True)
    return {name: (out / name).read_bytes() for name in os.listdir(out)}


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def contents(folder):
    return {name: (folder / name).read_bytes() for name in os.listdir(folder)}


def test_the_outputs_of_bcg(photos, expected, client, tmp_path, capsys):
    out = tmp_path / "out"
    status = batch.run([*OPTIONS, "-o", str(out), str(photos / "a"), str(photos / "b" / "*.jpg")],
                       client=client)
    assert status == 0
    assert contents(out) == expected
    assert f"{PHOTOS} done, 0 skipped" in capsys.readouterr().err


def test_a_killed_worker_loses_nothing(photos, expected, client, tmp_path):
    out = tmp_path / "out"
    killed = []

    def kill_a_busy_worker(done):
        if done != 3 or killed:
            return
        busy = [w for w, keys in client.processing().items() if keys]
        pid = client.run(os.getpid, workers=busy[:1])[busy[0]]
        os.kill(pid, signal.SIGKILL)
        killed.append(pid)

    listing = tmp_path / "list.txt"
    listing.write_text("".join(f"{p}\n" for p in sorted(photos.glob("*/*.jpg"))))
    status = batch.run([*OPTIONS, "-o", str(out), "--list", str(listing)], client=client,
                       on_progress=kill_a_busy_worker)
    assert killed, "no worker was busy to kill"
    assert status == 0
    # Every file, each complete, and no temporary left behind.
    assert contents(out) == expected


def test_skip_existing_resumes(photos, expected, client, tmp_path, capsys):
    out = tmp_path / "out"
    out.mkdir()
    first = sorted(expected)[:10]
    for name in first:
        (out / name).write_bytes(b"written before")
    status = batch.run([*OPTIONS, "--skip-existing", "-o", str(out), str(photos / "a"),
                        str(photos / "b")], client=client)
    assert status == 0
    assert f"{PHOTOS - 10} done, 10 skipped" in capsys.readouterr().err
    assert contents(out) == {**expected, **{name: b"written before" for name in first}}


def test_failures_are_reported_with_their_reasons(photos, client, tmp_path, capsys):
    damaged = tmp_path / "damaged.jpg"
    damaged.write_bytes((photos / "a" / "photo01.jpg").read_bytes()[:3000])
    out = tmp_path / "out"
    status = batch.run(["-o", str(out), str(damaged), str(photos / "a" / "photo03.jpg")],
                       client=client)
    assert status == batch.EXIT_FAILURE
    err = capsys.readouterr().err
    assert "1 done, 0 skipped (their output was there), 1 failed" in err
    assert f"failed: {damaged}: " in err and "damaged" in err.split("failed:")[1]
    assert sorted(os.listdir(out)) == ["photo03.jpg"]


@pytest.mark.parametrize("arguments, text", [
    (["{a}/photo01.jpg", "{b}/../a/photo01.jpg"], "would both be written to"),
    (["--format=xyz", "{a}"], "bcg writes no such format"),
    (["--brightness=999", "{a}"], "--brightness: 999 is out of range"),
    (["{a}/nothing*.jpg"], "no file matches"),
])
def test_refused_before_any_task(photos, tmp_path, capsys, arguments, text):
    out = tmp_path / "out"
    words = [w.format(a=photos / "a", b=photos / "b") for w in arguments]
    # No client: a refusal must come before any cluster is started.
    assert batch.run(["-o", str(out), *words]) == batch.EXIT_USAGE
    assert text in capsys.readouterr().err
    assert not out.exists()


def test_the_command_on_its_own_local_cluster(photos, expected, tmp_path):
    out = tmp_path / "out"
    result = subprocess.run([sys.executable, "-m", "bcgfilter.batch", "--workers=2", *OPTIONS,
                             "-o", str(out), str(photos / "*" / "*.jpg")],
                            capture_output=True, text=True, timeout=240)
    assert result.returncode == 0, result.stderr
    assert contents(out) == expected


def test_an_existing_cluster_of_dask_commands(photos, expected, tmp_path):
    """The way of several machines, on one: dask scheduler, dask worker, --scheduler."""
    if not shutil.which("dask"):
        pytest.skip("no dask command on PATH (python3-distributed installs it)")
    dask = ["dask"]
    address_file = tmp_path / "scheduler.json"
    started = []
    try:
        started.append(subprocess.Popen(
            [*dask, "scheduler", "--port", "0", "--dashboard-address", ":0",
             "--scheduler-file", address_file], stderr=subprocess.DEVNULL))
        started.append(subprocess.Popen(
            [*dask, "worker", "--scheduler-file", address_file, "--nworkers", "2",
             "--nthreads", "1", "--dashboard-address", ":0"], stderr=subprocess.DEVNULL))
        with distributed.Client(scheduler_file=str(address_file), timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            address = client.scheduler.address
        out = tmp_path / "out"
        result = subprocess.run([sys.executable, "-m", "bcgfilter.batch", "--scheduler", address,
                                 *OPTIONS, "-o", str(out), str(photos / "a"), str(photos / "b")],
                                capture_output=True, text=True, timeout=240)
        assert result.returncode == 0, result.stderr
        assert contents(out) == expected
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait(timeout=60)


sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import damage_jpeg  # noqa: E402  (the damaged files every host's tests use)

SAMPLE = Path(__file__).resolve().parents[2] / "host" / "samples" / "coffee.png"
EXISTS = "exists; bcg replaces only the file it reads"


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """Two photographs (and a temporary file beside them, which is no input), a damaged one, an
    output folder with a finished output, one with a folder of an output's name, one with the
    temporary files of a live and an ended run."""
    folder = tmp_path_factory.mktemp("files")
    for sub in ("two", "full", "odd/b.jpg", "debris"):
        (folder / sub).mkdir(parents=True)
    subprocess.run([os.environ["BCG"], "-q", "--quality=90", SAMPLE, folder / "two" / "a.jpg"],
                   check=True)
    data = (folder / "two" / "a.jpg").read_bytes()
    Image.fromarray(np.full((120, 160, 3), 90, np.uint8)).save(folder / "two" / "b.jpg")
    (folder / "late.jpg").write_bytes(damage_jpeg.flipped(data, 6, 160))
    (folder / "two" / ".a.bcg-123456.jpg").write_bytes(data)  # an earlier version's debris
    (folder / "full" / "a.jpg").write_bytes(b"finished before")
    start = open("/proc/self/stat").read().rpartition(")")[2].split()[19]
    host = os.uname().nodename
    (folder / "debris" / f".a.jpg.bcg-{os.getpid()}-{start}-0123abcd.{host}.part").write_bytes(b"")
    (folder / "debris" / f".b.jpg.bcg-999999999-5-0123abcd.{host}.part").write_bytes(b"")
    return folder


def snapshot(folder):
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


# The command line ({f}: the folder), the exit status, a text of its messages, and the files that
# may change, appear or go.
BATCH_ROWS = [
    (["-o", "{f}/full", "{f}/two"], batch.EXIT_USAGE, "full/a.jpg " + EXISTS, []),
    (["-o", "{f}/full", "{f}/two", "--overwrite"], 0, "2 done, 0 skipped",
     ["full/a.jpg", "full/b.jpg"]),
    (["-o", "{f}/full", "{f}/two", "--skip-existing"], 0, "1 done, 1 skipped", ["full/b.jpg"]),
    (["-o", "{f}/odd", "{f}/two", "--skip-existing"], batch.EXIT_USAGE,
     "odd/b.jpg: is not a regular file", []),
    (["-o", "{f}/out", "{f}/late.jpg", "{f}/two/b.jpg"], batch.EXIT_FAILURE,
     "late.jpg: damaged image: Corrupt JPEG data: premature end of data segment", ["out/b.jpg"]),
    (["-o", "{f}/out", "{f}/late.jpg", "--allow-damaged"], 0,
     "late.jpg: written as decoded (--allow-damaged): Corrupt JPEG data", ["out/late.jpg"]),
    (["-o", "{f}/out", "{f}/two", "--mask", "{f}/late.jpg"], batch.EXIT_FAILURE,
     "late.jpg: damaged image", []),
    (["-o", "{f}/debris", "{f}/two/a.jpg"], 0, "1 done",
     ["debris/a.jpg", "debris/.b.jpg.bcg-999999999-5-0123abcd." + os.uname().nodename + ".part"]),
]


@pytest.mark.parametrize("argv, status, text, changed", BATCH_ROWS,
                         ids=[" ".join(r[0][1:]) for r in BATCH_ROWS])
def test_files_there_are_kept_and_damage_refused(files, client, tmp_path, capsys, argv, status,
                                                 text, changed):
    folder = tmp_path / "f"
    shutil.copytree(files, folder, symlinks=True)
    before = snapshot(folder)
    assert batch.run([w.format(f=folder) for w in argv] + ["--gamma=10"], client=client) == status
    assert text in capsys.readouterr().err
    after = snapshot(folder)
    for name in set(before) | set(after):
        if name not in changed:
            assert after.get(name) == before.get(name), name
    for name in changed:
        assert after.get(name) != before.get(name), f"{name} was not written (or removed)"
