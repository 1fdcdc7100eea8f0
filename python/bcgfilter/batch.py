"""python3 -m bcgfilter.batch: a collection of photographs adjusted on a Dask cluster.

Every output is decided, and collisions refused, before any file is adjusted, as with bcg -o;
then each file is one task that runs bcgfilter.adjust_file on some worker. Outputs appear only
when complete (each is written to a temporary file and renamed), so a worker that dies loses
nothing: the scheduler gives its file to another worker, and a rerun with --skip-existing
carries on where a stopped one ended.
"""

import argparse
import errno
import functools
import glob
import logging
import os
import signal
import socket
import stat
import sys

from . import _files, _native

EXIT_FAILURE, EXIT_USAGE, EXIT_INTERRUPTED = 1, 2, 130

# Write failures that every further file written into the same place would share.
_FAILS_EVERY_FILE = (errno.ENOSPC, errno.EDQUOT, errno.EROFS, errno.EACCES, errno.EPERM)


def _bcg_options():
    """bcg's own table of the options that decide each file's adjustment ("file") and the
    outputs ("plan"), as (name, the long name it is short for, takes a value, takes a path, use);
    the batch takes them all, and has options of its own for its running (threads, quiet)."""
    return [option for option in _files.option_table() if option[4] in ("file", "plan")]


def _dest(name):
    return name.lstrip("-").replace("-", "_")


def _parser():
    p = argparse.ArgumentParser(
        prog="python3 -m bcgfilter.batch",
        description="Adjust a collection of images on a Dask cluster, as bcg -o DIR does. "
                    "The options of bcg for the files and the outputs are taken as bcg takes "
                    "them (see bcg --help).")
    p.add_argument("inputs", nargs="*", metavar="INPUT",
                   help="an image file, a folder (its image files; with -r its whole tree) or a "
                        "glob pattern")
    p.add_argument("--list", action="append", default=[], metavar="FILE",
                   help="a file naming one input a line")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="an existing Dask scheduler (tcp://host:8786); by default a local "
                        "cluster of one worker process per processor")
    p.add_argument("--workers", type=int, metavar="N",
                   help="worker processes of the local cluster (default: the processors)")
    p.add_argument("--threads", type=int, metavar="N",
                   help="threads per image (default: the processors over the local workers; "
                        "1 on an existing cluster)")
    p.add_argument("-q", "--quiet", action="store_true",
                   help="no progress bar, and no summary unless a file failed")
    options = _bcg_options()
    shorts = {}
    for name, long_name, *_ in options:
        if long_name:
            shorts.setdefault(long_name, []).append(name)
    for name, long_name, takes_value, *_ in options:
        if long_name:
            continue
        names = [*shorts.get(name, []), name]
        if takes_value:  # every one kept, in order, for bcg's own rules on repeats
            p.add_argument(*names, dest=_dest(name), action="append", metavar="VALUE",
                           help=f"as bcg {name}")
        else:
            p.add_argument(*names, dest=_dest(name), action="store_true", help=f"as bcg {name}")
    return p


def _words(args, use, absolute):
    """bcg's words for the options of a use given, their paths made absolute when asked: workers
    may run in any folder."""
    words = []
    for name, long_name, takes_value, takes_path, option_use in _bcg_options():
        if long_name or option_use != use:
            continue
        value = getattr(args, _dest(name))
        if takes_value and value:
            words += [f"{name}={os.path.abspath(v) if takes_path and absolute else v}"
                      for v in value]
        elif not takes_value and value:
            words.append(name)
    return words


def _is_pattern(text):
    return any(c in text for c in "*?[")


def _glob_once(pattern):
    """glob.glob(pattern, recursive=True), with each folder that "**" reaches walked once: links
    to a folder above (a loop) or to one seen already are not followed again."""
    head, sep, tail = pattern.partition("**")
    if not sep:
        return glob.glob(pattern)
    bases = glob.glob(head) if _is_pattern(head) else [head or os.curdir]
    rest = tail.lstrip(os.sep) or "*"
    seen, matches = set(), []
    for base in bases:
        for folder, subfolders, _ in os.walk(base, followlinks=True):
            st = os.stat(folder)
            # As glob's "**": hidden folders are not entered.
            subfolders[:] = [d for d in subfolders if not d.startswith(".")]
            if (st.st_dev, st.st_ino) in seen:
                subfolders.clear()
                continue
            seen.add((st.st_dev, st.st_ino))
            named = folder if head else os.path.relpath(folder)
            matches += _glob_once(os.path.join(glob.escape(named), rest) if named != os.curdir
                                  else rest)
    return matches


def _is_temporary(path):
    return _files.is_temporary_name(os.fsencode(os.path.basename(path)))


def collect_inputs(names, lists, recursive=False):
    """The files that names (files, folders, glob patterns) and the list files give, in order;
    a folder gives its image files by name, patterns their matches sorted. With recursive,
    folders are left for bcg's planning, which takes the images of their whole trees. bcg's
    temporary files (a killed run's debris) are never inputs. Names that are not UTF-8 are kept
    as the file system has them (os.fsdecode)."""
    readable = {"." + e for e in _files.readable_extensions()}
    for list_file in lists:
        # A FIFO or a device would hold the batch at its open or never end.
        if not stat.S_ISREG(os.stat(list_file).st_mode):
            raise ValueError(f"{list_file}: not a regular file")
        with open(list_file, encoding="utf-8", errors="surrogateescape") as f:
            names = names + [line.strip() for line in f if line.strip()]
    files = []
    for name in names:
        if os.path.isdir(name) and not recursive:
            files += sorted(os.path.join(name, entry) for entry in os.listdir(name)
                            if os.path.splitext(entry)[1].lower() in readable
                            and not _is_temporary(entry)
                            and os.path.isfile(os.path.join(name, entry)))
        elif _is_pattern(name) and not os.path.exists(name):
            matches = sorted(set(_glob_once(name)))
            if not matches:
                raise ValueError(f"{name}: no file matches")
            files += [m for m in matches if (os.path.isfile(m) and not _is_temporary(m))
                      or recursive and os.path.isdir(m)]
        else:
            files.append(name)
    return files


class WorkerUnfit(RuntimeError):
    """A worker cannot adjust any file: every other file it takes would fail the same way."""


@functools.lru_cache(maxsize=None)
def _open_plugin(path):
    try:
        _native.Plugin(path)
    except Exception as e:  # noqa: BLE001 - whatever stops the library from loading
        raise WorkerUnfit(f"a worker on {socket.gethostname()} cannot open the plug-in: "
                          f"{e}") from None


def adjust_one(src, dst, words, plugin=None):
    """One task: bcg SRC DST with words, in the worker's process; bcg's warning lines. plugin:
    the --plugin path, or None for the installed plug-in. The batch sweeps the output folders
    itself, before and after; a task run again after its worker died takes an output of the
    very bytes it writes as its own."""
    _open_plugin(plugin)
    return _files.adjust_file([os.fsencode(w) for w in words + ["--quiet", "--", src, dst]],
                               batch_task=True)


def remove_abandoned(folders):
    """Removes the temporary files in folders that killed runs on this machine left (those of
    live runs, here or anywhere, stay); run on every worker's machine as well as here."""
    for folder in folders:
        _files.remove_abandoned_temporaries(folder)


class ProgressBar:
    """files done of all, on one line of standard error when it is a terminal."""

    def __init__(self, total, shown):
        self.total, self.shown = total, shown and sys.stderr.isatty()

    def show(self, done):
        if not self.shown:
            return
        width = 40
        filled = width * done // max(1, self.total)
        sys.stderr.write(f"\rfiles [{'#' * filled}{'.' * (width - filled)}] {done}/{self.total}")
        sys.stderr.flush()

    def finish(self):
        if self.shown:
            sys.stderr.write("\n")


def _local_client(workers):
    """A cluster of worker processes on this machine that nobody else can reach: its scheduler,
    nannies, workers and their HTTP servers listen on the loopback address only, and no
    dashboard is served (any process that can reach a scheduler without TLS can have code run
    as its user). The workers ignore Ctrl-C, which the terminal sends them too: the batch stops
    them itself, and their tracebacks would bury its line. Their log stays quiet but for errors:
    a failed file is reported by the batch, in one line."""
    from distributed import Client, LocalCluster, Nanny

    class LoopbackNanny(Nanny):
        def __init__(self, *args, **kwargs):
            kwargs["dashboard"] = False  # its HTTP server stays, on the loopback address
            super().__init__(*args, **kwargs)

    loopback = "127.0.0.1"
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               host=loopback, dashboard_address=f"{loopback}:0",
                               scheduler_kwargs={"dashboard": False}, worker_class=LoopbackNanny,
                               worker_dashboard_address=f"{loopback}:0",
                               silence_logs=logging.ERROR)
    finally:
        signal.signal(signal.SIGINT, previous)
    return Client(cluster)


def _threads_per_image(args, workers):
    if args.threads:
        return args.threads
    if args.scheduler:
        return 1
    return max(1, (os.cpu_count() or 1) // workers)


def _first_line(error):
    text = str(error).strip()
    return text.splitlines()[0] if text else type(error).__name__


def _failure_line(src, error):
    """One line naming the input once, then what bcg said (which may name another file: the
    output, the mask)."""
    text = _first_line(error)
    return f"{src}: {text.removeprefix(src + ': ')}"


def _stop_reason(src, dst, error):
    """Why every further file would fail as this one did, or None."""
    if isinstance(error, ImportError):
        return (f"a worker cannot import the package bcgfilter ({_first_line(error)}): install "
                "python3-bcgfilter where the workers run, or start them with PYTHONPATH naming "
                "its folder")
    if isinstance(error, WorkerUnfit):
        return _first_line(error)
    if isinstance(error, _files.WriteFailed) and error.errno in _FAILS_EVERY_FILE:
        return f"{os.path.dirname(dst) or '.'}: {os.strerror(error.errno)}"
    return None


def adjust_collection(client, jobs, words, on_progress, plugin=None, warned=None):
    """Runs every (input as given, input, output) job as one task, with the paths that the
    workers see (absolute). Returns how many were adjusted, the lines of the failed files and
    the reason the batch stopped before its end (None when it did not). warned, a list, gets
    the warning lines of the files done."""
    from distributed import as_completed
    futures = {client.submit(adjust_one, src, dst, words, plugin, pure=False): (shown, dst)
               for shown, src, dst in jobs}
    failed = []
    done = adjusted = 0
    try:
        for future in as_completed(futures):
            if future.status == "finished":
                adjusted += 1
                if warned is not None:
                    warned += future.result() or []
            else:
                src, dst = futures[future]
                error = future.exception()
                stop = _stop_reason(src, dst, error)
                if stop and not isinstance(error, _files.WriteFailed):
                    client.cancel(list(futures))
                    return adjusted, failed, stop
                failed.append(_failure_line(src, error))
                if stop:
                    client.cancel(list(futures))
                    return adjusted, failed, stop
            done += 1
            on_progress(done)
    except BaseException:
        client.cancel(list(futures))
        raise
    return adjusted, failed, None


def _prepare_folders(plan):
    """The outputs' folders, made where missing; one that cannot be written into stops the batch
    before any file, in one line."""
    for folder in sorted({os.path.dirname(dst) for *_, dst in plan}):
        os.makedirs(folder, exist_ok=True)
        if not os.access(folder, os.W_OK):
            raise OSError(f"{folder}: cannot write into the folder: "
                          f"{os.strerror(errno.EACCES)}; nothing was adjusted")


def _plan(args):
    """The jobs as (input as given, input, output), the last two absolute, and the lines of
    what the search of folders left out."""
    output_dir = args.output_dir[-1] if args.output_dir else None
    if not output_dir and not args.in_place:
        raise ValueError("give -o DIR for the outputs, or --in-place to adjust the files where "
                         "they are")
    inputs = collect_inputs(args.inputs, args.list, args.recursive)
    if not inputs:
        raise ValueError("no input files given")
    words = _words(args, "file", absolute=False) + _words(args, "plan", absolute=False)
    if args.in_place and not output_dir:
        words.append("--in-place")
    plan, notes = _files.plan_batch([os.fsencode(w) for w in words + ["--"] + inputs])
    return [(os.fsdecode(src), os.path.abspath(os.fsdecode(src)),
             os.path.abspath(os.fsdecode(dst))) for src, dst in plan], notes


def _say(line):
    print(f"bcgfilter.batch: {line}", file=sys.stderr)


def run(argv, client=None, on_progress=None):
    """The batch as the command line asks; returns the exit status. client: a Dask client to
    use instead of the one --scheduler or a local cluster gives."""
    args = _parser().parse_args(argv)
    try:
        plan, notes = _plan(args)
    except (ValueError, OSError) as e:
        _say(e)
        return EXIT_USAGE
    for note in notes:
        _say(note)
    # A finished output is a regular file; the plan has refused anything else of its name.
    skipped = [job for job in plan if args.skip_existing and os.path.isfile(job[2])]
    jobs = [job for job in plan if job not in skipped]
    try:
        _prepare_folders(jobs)
    except OSError as e:
        _say(e)
        return EXIT_FAILURE
    folders = sorted({os.path.dirname(dst) for *_, dst in jobs})
    remove_abandoned(folders)
    file_words = _words(args, "file", absolute=True)
    plugin = os.path.abspath(args.plugin[-1]) if args.plugin else None
    adjusted, failed, stop, warned = 0, [], None, []
    bar = ProgressBar(len(plan), not args.quiet)
    own_client = client is None and jobs
    try:
        if own_client:
            client = (__import__("distributed").Client(args.scheduler) if args.scheduler
                      else _local_client(args.workers or os.cpu_count() or 1))
        if jobs:
            workers = max(1, len(client.scheduler_info()["workers"]))
            words = file_words + [f"--threads={_threads_per_image(args, workers)}"]

            def progress(done):
                bar.show(len(skipped) + done)
                if on_progress:
                    on_progress(done)
            progress(0)
            adjusted, failed, stop = adjust_collection(client, jobs, words, progress, plugin,
                                                       warned)
    except KeyboardInterrupt:
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # a second Ctrl-C while closing
        bar.finish()
        _close(client if own_client else None, client if jobs else None, folders)
        _say("stopped; the files written are complete")
        return EXIT_INTERRUPTED
    _close(client if own_client else None, client if jobs else None, folders)
    bar.finish()
    for line in warned:
        _say(line.removeprefix("bcg: "))
    for line in failed:
        _say(line)
    if stop:
        _say(f"stopped: {stop}")
    if args.quiet and not failed and not stop:
        return 0
    _say(f"{adjusted} done, {len(skipped)} skipped (their output was there), {len(failed)} failed"
         + (f", {len(jobs) - adjusted - len(failed)} not adjusted" if stop else ""))
    return EXIT_FAILURE if failed or stop else 0


def _close(client, used, folders):
    """Removes the temporary files that workers killed while writing left in folders (each
    machine those of its own ended processes, through used, the client that ran the tasks), and
    closes client, one the batch started, with its local cluster, quietly."""
    if used is not None:
        try:
            used.run(remove_abandoned, folders)
        except Exception:  # noqa: BLE001 - a worker out of reach leaves its debris to the next run
            pass
    remove_abandoned(folders)
    if client is not None:
        logging.getLogger("distributed").setLevel(logging.CRITICAL)
        cluster = client.cluster
        try:
            client.close()
            if cluster is not None:
                cluster.close()
        except Exception:  # noqa: BLE001 - the files are what counts, and they are complete
            pass


def main():
    sys.exit(run(sys.argv[1:]))


if __name__ == "__main__":
    # Run as the package's module, not as __main__: a task names its function by module, and
    # workers import bcgfilter.batch (a worker's __main__ is another program).
    from bcgfilter import batch as _package_batch
    _package_batch.main()
