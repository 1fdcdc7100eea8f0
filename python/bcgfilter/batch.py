"""python3 -m bcgfilter.batch: a collection of photographs adjusted on a Dask cluster.

Every output is decided, and collisions refused, before any file is adjusted, as with bcg -o;
then each file is one task that runs bcgfilter.adjust_file on some worker. Outputs appear only
when complete (each is written to a temporary file and renamed), so a worker that dies loses
nothing: the scheduler gives its file to another worker, and a rerun with --skip-existing
carries on where a stopped one ended.
"""

import argparse
import glob
import os
import stat
import sys

from . import _native

EXIT_FAILURE, EXIT_USAGE, EXIT_INTERRUPTED = 1, 2, 130

# bcg's options that every file's adjustment takes, as (option, takes a value).
_FILE_OPTIONS = [("--brightness", True), ("--contrast", True), ("--gamma", True),
                 ("--selector", True), ("--channels", True), ("--mask", True),
                 ("--preset", True), ("--plugin", True), ("--quality", True),
                 ("--compression", True), ("--allow-8bit", False), ("--first-frame", False),
                 ("--allow-damaged", False), ("--overwrite", False)]
# Those that only decide the outputs' names.
_PLAN_OPTIONS = [("--format", True), ("--suffix", True), ("--in-place", False)]


def _parser():
    p = argparse.ArgumentParser(
        prog="python3 -m bcgfilter.batch",
        description="Adjust a collection of images on a Dask cluster, as bcg -o DIR does.")
    p.add_argument("inputs", nargs="*", metavar="INPUT",
                   help="an image file, a folder (its image files) or a glob pattern")
    p.add_argument("-o", "--output-dir", required=True, metavar="DIR")
    p.add_argument("--list", action="append", default=[], metavar="FILE",
                   help="a file naming one input a line")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="an existing Dask scheduler (tcp://host:8786); by default a local "
                        "cluster of one worker process per processor")
    p.add_argument("--workers", type=int, metavar="N",
                   help="worker processes of the local cluster (default: the processors)")
    p.add_argument("--skip-existing", action="store_true",
                   help="leave out the files whose output is there already")
    p.add_argument("--threads", type=int, metavar="N",
                   help="threads per image (default: the processors over the local workers; "
                        "1 on an existing cluster)")
    p.add_argument("-q", "--quiet", action="store_true",
                   help="no progress bar, and no summary unless a file failed")
    for option, takes_value in _FILE_OPTIONS + _PLAN_OPTIONS:
        if takes_value:
            p.add_argument(option, metavar="VALUE")
        else:
            p.add_argument(option, action="store_true")
    p.add_argument("--set", action="append", default=[], metavar="KEY=VALUE",
                   help="a setting of the plug-in that has no option")
    return p


def _words(args, options):
    words = []
    for option, takes_value in options:
        value = getattr(args, option[2:].replace("-", "_"))
        if takes_value and value is not None:
            words.append(f"{option}={value}")
        elif not takes_value and value:
            words.append(option)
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


def collect_inputs(names, lists):
    """The files that names (files, folders, glob patterns) and the list files give, in order;
    a folder gives its image files by name, patterns their matches sorted. bcg's temporary
    files (a killed run's debris) are never inputs. Names that are not UTF-8 are kept as the
    file system has them (os.fsdecode)."""
    readable = {"." + e for e in _native.readable_extensions()}
    for list_file in lists:
        # A FIFO or a device would hold the batch at its open or never end.
        if not stat.S_ISREG(os.stat(list_file).st_mode):
            raise ValueError(f"{list_file}: not a regular file")
        with open(list_file, encoding="utf-8", errors="surrogateescape") as f:
            names = names + [line.strip() for line in f if line.strip()]
    files = []
    for name in names:
        if os.path.isdir(name):
            files += sorted(os.path.join(name, entry) for entry in os.listdir(name)
                            if os.path.splitext(entry)[1].lower() in readable
                            and not _native.is_temporary_name(os.fsencode(entry))
                            and os.path.isfile(os.path.join(name, entry)))
        elif _is_pattern(name) and not os.path.exists(name):
            matches = sorted(set(_glob_once(name)))
            if not matches:
                raise ValueError(f"{name}: no file matches")
            files += [m for m in matches if os.path.isfile(m)
                      and not _native.is_temporary_name(os.fsencode(os.path.basename(m)))]
        else:
            files.append(name)
    return files


def adjust_one(src, dst, words):
    """One task: bcg SRC DST with words, in the worker's process; bcg's warning lines. The
    batch sweeps the output folders itself, before and after; a task run again after its worker
    died takes an output of the very bytes it writes as its own."""
    return _native.adjust_file([os.fsencode(w) for w in words + ["--quiet", "--", src, dst]],
                               batch_task=True)


def remove_abandoned(folders):
    """Removes the temporary files in folders that killed runs on this machine left (those of
    live runs, here or anywhere, stay); run on every worker's machine as well as here."""
    for folder in folders:
        _native.remove_abandoned_temporaries(folder)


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
    """A cluster on this machine that nobody else can reach: its scheduler, nannies, workers
    and their HTTP servers listen on the loopback address only, and no dashboard is served.
    (Any process that can reach a scheduler without TLS can have code run as its user.)"""
    from distributed import Client, LocalCluster, Nanny

    class LoopbackNanny(Nanny):
        def __init__(self, *args, **kwargs):
            kwargs["dashboard"] = False  # its HTTP server stays, on the loopback address
            super().__init__(*args, **kwargs)

    loopback = "127.0.0.1"
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                           host=loopback, dashboard_address=f"{loopback}:0",
                           scheduler_kwargs={"dashboard": False}, worker_class=LoopbackNanny,
                           worker_dashboard_address=f"{loopback}:0")
    return Client(cluster)


def _threads_per_image(args, workers):
    if args.threads:
        return args.threads
    if args.scheduler:
        return 1
    return max(1, (os.cpu_count() or 1) // workers)


def _failure_reason(error):
    text = str(error).strip()
    return text.splitlines()[0] if text else type(error).__name__


def adjust_collection(client, jobs, words, on_progress, warned=None):
    """Runs every (input, output) job as one task; the failed ones with their reasons. warned,
    a list, gets the warning lines of the files done."""
    from distributed import as_completed
    futures = {client.submit(adjust_one, src, dst, words, pure=False): src for src, dst in jobs}
    failed = []
    done = 0
    try:
        for future in as_completed(futures):
            if future.status != "finished":
                failed.append((futures[future], _failure_reason(future.exception())))
            elif warned is not None:
                warned += future.result() or []
            done += 1
            on_progress(done)
    except BaseException:
        client.cancel(list(futures))
        raise
    return failed


def run(argv, client=None, on_progress=None):
    """The batch as the command line asks; returns the exit status. client: a Dask client to
    use instead of the one --scheduler or a local cluster gives."""
    args = _parser().parse_args(argv)
    file_words = _words(args, _FILE_OPTIONS) + [f"--set={s}" for s in args.set]
    try:
        inputs = collect_inputs(args.inputs, args.list)
        if not inputs:
            raise ValueError("no input files given")
        skip_word = ["--skip-existing"] if args.skip_existing else []
        words = (file_words + _words(args, _PLAN_OPTIONS) + skip_word +
                 ["-o", args.output_dir, "--"] + inputs)
        plan = [(os.fsdecode(src), os.fsdecode(dst))
                for src, dst in _native.plan_batch([os.fsencode(w) for w in words])]
    except (ValueError, OSError) as e:
        print(f"bcgfilter.batch: {e}", file=sys.stderr)
        return EXIT_USAGE
    os.makedirs(args.output_dir, exist_ok=True)
    # A finished output is a regular file; the plan has refused anything else of its name.
    skipped = [src for src, dst in plan if args.skip_existing and os.path.isfile(dst)]
    jobs = [(src, dst) for src, dst in plan if not (args.skip_existing and os.path.isfile(dst))]
    folders = sorted({os.path.dirname(dst) for _, dst in jobs})
    remove_abandoned(folders)
    own_client = client is None and jobs
    if own_client:
        client = (__import__("distributed").Client(args.scheduler) if args.scheduler
                  else _local_client(args.workers or os.cpu_count() or 1))
    failed, warned = [], []
    bar = ProgressBar(len(plan), not args.quiet)
    try:
        if jobs:
            workers = max(1, len(client.scheduler_info()["workers"]))
            words = file_words + [f"--threads={_threads_per_image(args, workers)}"]

            def progress(done):
                bar.show(len(skipped) + done)
                if on_progress:
                    on_progress(done)
            progress(0)
            failed = adjust_collection(client, jobs, words, progress, warned)
    except KeyboardInterrupt:
        bar.finish()
        print("bcgfilter.batch: stopped; the files written are complete (--skip-existing "
              "resumes)", file=sys.stderr)
        return EXIT_INTERRUPTED
    finally:
        # A worker killed while writing leaves its temporary file behind; each machine removes
        # those of its own ended processes.
        if jobs:
            try:
                client.run(remove_abandoned, folders)
            except Exception:  # a worker that cannot be reached leaves its debris to the next run
                pass
        remove_abandoned(folders)
        if own_client:
            cluster = client.cluster
            client.close()
            if cluster is not None:
                cluster.close()
    bar.finish()
    for line in warned:
        print(f"bcgfilter.batch: {line.removeprefix('bcg: ')}", file=sys.stderr)
    done = len(jobs) - len(failed)
    if args.quiet and not failed:
        return 0
    print(f"bcgfilter.batch: {done} done, {len(skipped)} skipped (their output was there), "
          f"{len(failed)} failed",
          file=sys.stderr)
    for src, reason in failed:
        print(f"  failed: {src}: {reason}", file=sys.stderr)
    return EXIT_FAILURE if failed else 0


def main():
    sys.exit(run(sys.argv[1:]))


if __name__ == "__main__":
    main()
