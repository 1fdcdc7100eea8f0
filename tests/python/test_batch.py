"""python3 -m bcgfilter.batch on a local Dask cluster of several worker processes."""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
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
    assert err.splitlines() == [
        f"bcgfilter.batch: {damaged}: damaged image: Premature end of input file",
        "bcgfilter.batch: 1 done, 0 skipped (their output was there), 1 failed"]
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


def _dask_cluster(tmp_path, workers_env, name):
    """A scheduler and two workers of the dask commands, bound to the loopback interface, the
    workers in a working folder of their own; yields the scheduler's address."""
    if not shutil.which("dask"):
        pytest.skip("no dask command on PATH (python3-distributed installs it)")
    address_file = tmp_path / f"{name}.json"
    elsewhere = tmp_path / f"{name}-workers"
    elsewhere.mkdir()
    local = ["--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0"]
    started = []
    try:
        started.append(subprocess.Popen(
            ["timeout", "300", "dask", "scheduler", "--port", "0", *local,
             "--scheduler-file", address_file], stderr=subprocess.DEVNULL, cwd=elsewhere))
        started.append(subprocess.Popen(
            ["timeout", "300", "dask", "worker", "--scheduler-file", address_file,
             "--nworkers", "2", "--nthreads", "1", *local],
            stderr=subprocess.DEVNULL, cwd=elsewhere, env=workers_env))
        with distributed.Client(scheduler_file=str(address_file), timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            yield client.scheduler.address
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


def _batch(arguments, cwd, timeout=240):
    return subprocess.run([sys.executable, "-m", "bcgfilter.batch", *arguments],
                          capture_output=True, text=True, timeout=timeout, cwd=cwd)


def test_an_existing_cluster_of_dask_commands(photos, expected, tmp_path):
    """The way of several machines, on one: dask scheduler, dask worker, --scheduler. The paths
    are relative to the client's folder, which is not the workers'."""
    for address in _dask_cluster(tmp_path, None, "working"):
        result = _batch(["--scheduler", address, *OPTIONS, "-o", "out", "a", "b"], cwd=photos)
        assert result.returncode == 0, result.stderr
        assert contents(photos / "out") == expected
        shutil.rmtree(photos / "out")


def test_workers_without_the_package_stop_the_batch_once(photos, tmp_path):
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    for address in _dask_cluster(tmp_path, environment, "unfit"):
        out = tmp_path / "out"
        result = _batch(["--scheduler", address, *OPTIONS, "-o", str(out), str(photos / "a")],
                        cwd=tmp_path)
        assert result.returncode == batch.EXIT_FAILURE
        lines = result.stderr.splitlines()
        assert lines[0] == ("bcgfilter.batch: stopped: a worker cannot import the package "
                            "bcgfilter (No module named 'bcgfilter'): install python3-bcgfilter "
                            "where the workers run, or start them with PYTHONPATH naming its "
                            "folder"), result.stderr
        assert len(lines) == 2 and lines[1].endswith(f"{PHOTOS // 2} not adjusted")


def test_the_batch_takes_bcgs_options_from_bcgs_table():
    """Every option bcg has for the files and the outputs, by bcg's own table, which agrees with
    bcg --help; the batch gives each back to bcg as it was given."""
    table = [o for o in bcgfilter_files().option_table() if o[4] in ("file", "plan")]
    help_text = subprocess.run([os.environ["BCG"], "--help"], capture_output=True, text=True,
                               timeout=60).stdout
    documented = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]+)", help_text))
    every = {name for name, *_ in bcgfilter_files().option_table()}
    assert documented <= every, documented - every
    assert {name for name, long_name, *_ in bcgfilter_files().option_table()
            if not long_name} <= documented
    parser = batch._parser()
    for name, long_name, takes_value, takes_path, use in table:
        given = [name, "x.xml" if takes_path else "7"] if takes_value else [name]
        args, rest = parser.parse_known_args(given + ["in.png"])
        assert not rest, name
        words = batch._words(args, use, absolute=False)
        spelled = long_name or name
        assert words == ([f"{spelled}={given[1]}"] if takes_value else [spelled]), name
    args = parser.parse_args(["--mask", "m.png", "--set", "A=1", "--set", "B=2", "x"])
    assert batch._words(args, "file", absolute=True) == [
        f"--mask={os.path.abspath('m.png')}", "--set=A=1", "--set=B=2"]


def bcgfilter_files():
    from bcgfilter import _files
    return _files


def _tree(root):
    """A photographer's tree of a dozen small files: months with the same names, a raw folder,
    a link back up (a loop), a link to a file outside, a second name of a file."""
    rng = np.random.default_rng(9)
    names = ["2023-01/IMG_0001.jpg", "2023-01/IMG_0002.jpg", "2023-01/IMG_0003.png",
             "2023-02/IMG_0001.jpg", "2023-02/IMG_0002.jpg", "2023-02/raw/IMG_0001.tif",
             "2023-02/raw/IMG_0002.tif", "2023-03/IMG_0001.jpg", "2023-03/IMG_0001.png",
             "2023-03/deep/IMG_0001.webp", "2023-03/deep/IMG_0002.jpg", "IMG_0001.jpg"]
    for name in names + ["../outside.jpg"]:
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        Image.fromarray(rng.integers(0, 256, (24, 32, 3), dtype=np.uint8)).save(path)
    os.symlink("../..", root / "2023-03/deep/loop")
    os.symlink("../../outside.jpg", root / "2023-01/outside.jpg")
    os.symlink("IMG_0001.jpg", root / "2023-02/same.jpg")
    return names


def test_a_tree_keeps_its_folders_as_bcg_keeps_them(client, tmp_path, capsys):
    root = tmp_path / "photos"
    names = _tree(root)
    subprocess.run([os.environ["BCG"], "-q", "-r", *OPTIONS, "-o", tmp_path / "bcg", root],
                   check=True, timeout=120, capture_output=True)
    status = batch.run(["-r", *OPTIONS, "-o", str(tmp_path / "out"), str(root)], client=client)
    assert status == 0
    written = sorted(str(p.relative_to(tmp_path / "out")) for p in (tmp_path / "out").rglob("*")
                     if p.is_file())
    assert written == sorted(names)
    for name in names:
        assert (tmp_path / "out" / name).read_bytes() == (tmp_path / "bcg" / name).read_bytes()
    err = capsys.readouterr().err
    assert f"{root}/2023-01/outside.jpg: a link to {tmp_path / 'outside.jpg'}, outside {root}" in err
    assert f"{root}/2023-03/deep/loop: a link back to {root} (a loop); not followed" in err
    assert f"{root}/2023-02/same.jpg: the same file as {root}/2023-02/IMG_0001.jpg" in err
    assert f"{len(names)} done, 0 skipped" in err
    # In place, each file is adjusted where it is.
    before = (root / "2023-03/deep/IMG_0002.jpg").read_bytes()
    assert batch.run(["-r", "--in-place", *OPTIONS, str(root / "2023-03")], client=client) == 0
    assert (root / "2023-03/deep/IMG_0002.jpg").read_bytes() != before


def test_a_folder_that_cannot_be_written_stops_before_any_file(photos, client, tmp_path, capsys):
    if os.geteuid() == 0:
        pytest.skip("root writes into read-only folders (the tmpfs test covers root)")
    out = tmp_path / "out"
    out.mkdir(mode=0o555)
    status = batch.run(["-o", str(out), str(photos / "a")], client=client)
    assert status == batch.EXIT_FAILURE
    assert capsys.readouterr().err.splitlines() == [
        f"bcgfilter.batch: {out}: cannot write into the folder: Permission denied; nothing was "
        "adjusted"]


def test_a_full_disk_is_named_and_stops_the_batch(photos, client, tmp_path, capsys):
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    disk = tmp_path / "disk"
    disk.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=600k", "tmpfs", disk],
                      capture_output=True, timeout=30).returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    try:
        status = batch.run(["-q", *OPTIONS, "-o", str(disk), str(photos / "a")], client=client)
        lines = capsys.readouterr().err.splitlines()
        assert status == batch.EXIT_FAILURE
        failures = [line for line in lines if "cannot write" in line]
        assert failures and all(line.endswith(": cannot write: no space left on device")
                                for line in failures), lines
        assert f"bcgfilter.batch: stopped: {disk}: No space left on device" in lines
        # Files under way when the batch stopped end on their own, each complete or removed.
        deadline = time.monotonic() + 60
        while [n for n in os.listdir(disk) if ".bcg-" in n] and time.monotonic() < deadline:
            time.sleep(0.1)
        assert not [name for name in os.listdir(disk) if ".bcg-" in name]
    finally:
        for _ in range(100):
            if subprocess.run(["umount", disk], capture_output=True, timeout=30).returncode == 0:
                break
            time.sleep(0.2)


def test_ctrl_c_ends_with_one_line(photos, tmp_path):
    """Ctrl-C reaches the batch and its local cluster's workers alike (the terminal signals the
    whole group): the batch ends with its one line, no traceback, and every file written whole."""
    out = tmp_path / "out"
    batch_process = subprocess.Popen(
        [sys.executable, "-m", "bcgfilter.batch", "--workers=2", "--threads=1", *OPTIONS, "-o",
         str(out), str(photos / "a"), str(photos / "b")],
        stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        deadline = time.monotonic() + 120
        while not (out.exists() and len(os.listdir(out)) >= 2) and time.monotonic() < deadline:
            time.sleep(0.02)
        os.killpg(batch_process.pid, signal.SIGINT)
        err = batch_process.communicate(timeout=60)[1]
    finally:
        if batch_process.poll() is None:
            os.killpg(batch_process.pid, signal.SIGKILL)
            batch_process.wait(timeout=30)
    if batch_process.returncode == 0:
        pytest.skip("the batch ended before Ctrl-C reached it")
    assert batch_process.returncode == batch.EXIT_INTERRUPTED, err
    assert err.splitlines()[-1] == "bcgfilter.batch: stopped; the files written are complete"
    assert "Traceback" not in err, err
    assert not [name for name in os.listdir(out) if ".bcg-" in name]
