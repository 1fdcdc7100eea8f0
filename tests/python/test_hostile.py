"""Hostile situations for the Python package, each in a child process with a time limit (a
hang guard: a child still running after it fails the case): the interpreter exiting during a
run, Ctrl-C during a dialog, signal handlers set during a run, text that is not UTF-8, names as
the file system has them, and the batch's local cluster and link loops."""

import os
import shutil
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest
from PIL import Image

import bcgfilter

LIMIT = 60  # seconds a child may take


def run_child(code, limit=LIMIT, **kwargs):
    """The finished child process that ran code; one still running after limit fails."""
    try:
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                              text=True, timeout=limit, **kwargs)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the child still ran after {limit} s")


@pytest.fixture
def photo(tmp_path):
    path = tmp_path / "photo.png"
    Image.fromarray(np.random.default_rng(2).integers(0, 256, (60, 80, 3), np.uint8)).save(path)
    return path


# ---- The interpreter exiting while a thread of the program is in a call -------------------------

IN_A_CALL = {
    "a run": "bcgfilter.adjust(image, brightness=10)",
    "a run with progress": "bcgfilter.adjust(image, brightness=10, progress=lambda d, t: None)",
    "a file": "bcgfilter.adjust_file(PHOTO, OUT, brightness=10, overwrite=True)",
}


@pytest.mark.parametrize("call", IN_A_CALL)
def test_the_interpreter_exits_during_a_call(call, photo, tmp_path):
    code = f"""
        import sys, threading, time, numpy, bcgfilter
        PHOTO, OUT = {str(photo)!r}, {str(tmp_path / "out.png")!r}
        image = numpy.zeros((2000, 3000, 3), numpy.uint8)
        started = threading.Event()
        def busy():
            while True:
                started.set()
                {IN_A_CALL[call]}
        threading.Thread(target=busy, daemon=True).start()
        started.wait()
        time.sleep(0.05)
        sys.exit(0)
    """
    for _ in range(5):
        child = run_child(code)
        assert (child.returncode, child.stderr) == (0, "")
    assert not [name for name in os.listdir(tmp_path) if name.startswith(".")], \
        "a temporary file was left"


# ---- Ctrl-C and the program's own handlers ------------------------------------------------------

FAKE_DIALOG = """#!/usr/bin/python3
import socket, struct, time
wire = socket.socket(fileno=3)
wire.recv(65536)
wire.send(struct.pack("<3I9i", 0x44474342, 1, 3, *[0] * 9))  # the window is shown
time.sleep(60)
"""


@pytest.fixture
def plugin_with_a_dialog_that_waits(tmp_path):
    """A copy of the plug-in whose dialog program shows its window and waits for ever."""
    folder = tmp_path / "plugin"
    (folder / "bcgfilter").mkdir(parents=True)
    shutil.copy(bcgfilter.Plugin().path, folder / "libbcgfilter.so")
    program = folder / "bcgfilter" / "bcg-dialog"
    program.write_text(FAKE_DIALOG)
    program.chmod(0o755)
    return folder / "libbcgfilter.so"


def test_ctrl_c_ends_the_dialog(plugin_with_a_dialog_that_waits):
    pytest.importorskip("psutil")
    child = run_child(f"""
        import os, signal, threading, time, numpy, psutil, bcgfilter
        plugin = bcgfilter.Plugin({str(plugin_with_a_dialog_that_waits)!r})
        def interrupt():
            while not psutil.Process().children():
                time.sleep(0.01)
            time.sleep(0.3)
            os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=interrupt).start()
        try:
            plugin.dialog(numpy.zeros((8, 8, 3), numpy.uint8))
        except KeyboardInterrupt:
            print("interrupted", psutil.Process().children())
    """, limit=30)
    assert (child.stdout, child.returncode) == ("interrupted []\n", 0), child.stderr


@pytest.mark.parametrize("handler, returncode", [("signal.SIG_DFL", -signal.SIGINT),
                                                 ("signal.SIG_IGN", 0),
                                                 ("lambda *a: print('mine')", 0)])
def test_a_handler_set_during_a_run_is_kept(handler, returncode):
    child = run_child(f"""
        import os, signal, threading, time, numpy, bcgfilter
        image = numpy.zeros((4000, 6000, 3), numpy.uint8)
        running = threading.Thread(target=lambda: [bcgfilter.adjust(image, gamma=5)
                                                   for _ in range(30)])
        running.start()
        time.sleep(0.05)
        signal.signal(signal.SIGINT, {handler})
        running.join()
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(0.2)
    """)
    assert child.returncode == returncode, child.stderr
    assert "ignored" not in child.stderr


# ---- Text and names ---------------------------------------------------------------------------

def test_a_reason_that_is_not_utf8_reaches_python_as_text(tmp_path):
    with pytest.raises(RuntimeError, match="/nowhere-\ufffd/lib.so: cannot load the plug-in"):
        bcgfilter.Plugin(b"/nowhere-\xff/lib.so")
    with pytest.raises(RuntimeError, match="photo-\ufffd.png: cannot open"):
        bcgfilter.adjust_file(os.fsencode(tmp_path) + b"/photo-\xff.png", tmp_path / "out.png")


@pytest.mark.parametrize("out, error, text", [
    (np.zeros((6, 7, 3), np.float32), TypeError, "out must be a numpy array of uint8"),
    (np.broadcast_to(np.zeros((1, 7, 3), np.uint8), (6, 7, 3)), ValueError, "read-only"),
    (np.lib.stride_tricks.as_strided(np.zeros(21, np.uint8), (6, 7, 3), (0, 3, 1)), ValueError,
     "repeats its elements"),
    (np.zeros((1, 7, 3), np.uint8), ValueError, r"out has shape \(1, 7, 3\)"),
])
@pytest.mark.parametrize("order", ["rgb", "bgr"])
def test_the_same_out_refusals_for_either_order(out, error, text, order):
    before = out.copy()
    with pytest.raises(error, match=text):
        bcgfilter.Plugin().run(np.zeros((6, 7, 3), np.uint8), out=out, order=order, Gamma=20)
    assert np.array_equal(out, before)


@pytest.mark.parametrize("kind", ["str", "bytes", "PathLike", "not UTF-8"])
def test_names_as_the_file_system_has_them(kind, photo, tmp_path):
    name = {"str": str(tmp_path / "out.png"), "bytes": os.fsencode(tmp_path / "out.png"),
            "PathLike": tmp_path / "out.png",
            "not UTF-8": os.fsencode(tmp_path) + b"/out-\xe9.png"}[kind]
    source = os.fsencode(photo) if kind == "bytes" else photo
    bcgfilter.adjust_file(source, name, gamma=10, mask=source)
    assert os.path.isfile(name)
    assert os.path.basename(os.fsencode(name)) in os.listdir(os.fsencode(tmp_path))


# ---- The batch ----------------------------------------------------------------------------------

def test_a_batch_names_its_outputs_as_the_file_system_has_them(photo, tmp_path):
    pytest.importorskip("distributed")
    odd = os.fsencode(tmp_path) + b"/in-\xff.png"
    os.rename(photo, odd)
    child = run_child(f"""
        import sys
        from bcgfilter import batch
        sys.exit(batch.run(["-q", "--workers=1", "-o", {str(tmp_path / "out")!r},
                            {str(tmp_path)!r}]))
    """, limit=120)
    assert child.returncode == 0, child.stderr
    assert os.listdir(os.fsencode(tmp_path / "out")) == [b"in-\xff.png"]


def test_link_loops_are_followed_once(photo, tmp_path):
    tree = tmp_path / "tree"
    (tree / "sub").mkdir(parents=True)
    shutil.copy(photo, tree / "sub" / "a.png")
    os.symlink(".", tree / "here")
    os.symlink(".", tree / "again")
    os.symlink("..", tree / "sub" / "up")
    child = run_child(f"""
        from bcgfilter import batch
        print(batch.collect_inputs([{str(tree / "**" / "*.png")!r}], []))
    """, limit=30)
    assert child.stdout == f"{[str(tree / 'sub' / 'a.png')]}\n", child.stderr


def test_a_list_that_is_a_fifo_is_refused_before_it_is_opened(tmp_path):
    os.mkfifo(tmp_path / "list.txt")
    child = run_child(f"""
        import sys
        from bcgfilter import batch
        sys.exit(batch.run(["-o", {str(tmp_path / "out")!r}, "--list",
                            {str(tmp_path / "list.txt")!r}]))
    """, limit=30)
    assert (child.returncode, child.stderr) == (
        2, f"bcgfilter.batch: {tmp_path / 'list.txt'}: not a regular file\n")


def test_the_local_cluster_listens_on_the_loopback_address_only(photo, tmp_path):
    """Every listening socket of the batch's processes, while it runs, is on 127.0.0.1."""
    pytest.importorskip("distributed")
    psutil = pytest.importorskip("psutil")
    for i in range(60):
        shutil.copy(photo, tmp_path / f"p{i:02}.png")
    command = [sys.executable, "-m", "bcgfilter.batch", "-q", "--workers=2", "-o",
               str(tmp_path / "out"), str(tmp_path)]
    started = time.monotonic()
    process = psutil.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    listening = set()
    while process.poll() is None:
        if time.monotonic() - started > 120:
            process.kill()
            pytest.fail("the batch still ran after 120 s")
        try:
            for member in [process] + process.children(recursive=True):
                listening |= {(c.laddr.ip, c.laddr.port) for c in member.connections("inet")
                              if c.status == psutil.CONN_LISTEN}
        except (psutil.NoSuchProcess, psutil.ZombieProcess):
            pass
        time.sleep(0.05)
    assert process.returncode == 0, process.stderr.read()
    assert len(os.listdir(tmp_path / "out")) == 61  # and the photo the copies were made of
    # The scheduler, the two nannies, the two workers: a server each, and HTTP servers.
    assert len(listening) >= 5
    assert {ip for ip, _ in listening} == {"127.0.0.1"}
