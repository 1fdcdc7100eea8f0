#!/usr/bin/env bash
# What loading the plug-in costs a host: dlopen and one identity query (GetFilterName) in a
# fresh process, and `bcg --version` against `vips --version` started in the same run; the
# median of RUNS (default 30) each. With a display, also the time from a non-silent
# CreateFilterSettings to the dialog's window on a 24-megapixel image (bench_dialog on Xvfb).
#   bench/bench_load.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1 runs=${2:-30}
plugin=$build/lib/libbcgfilter.so

# Milliseconds of the median run of a command.
median_ms() {
    /usr/bin/python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    times.append((time.perf_counter() - start) * 1000)
times.sort()
print(f"{times[len(times) // 2]:.1f}")
PY
}

# dlopen + GetFilterName timed inside the process, median of fresh processes.
load_ms() {
    /usr/bin/python3 - "$runs" "$1" <<'PY'
import subprocess, sys
runs, lib = int(sys.argv[1]), sys.argv[2]
probe = ("import ctypes, time\n"
         "t = time.perf_counter()\n"
         f"lib = ctypes.CDLL({lib!r})\n"
         "lib.GetFilterName.restype = ctypes.c_char_p\n"
         "lib.GetFilterName()\n"
         "print((time.perf_counter() - t) * 1000)\n")
times = sorted(float(subprocess.run(["/usr/bin/python3", "-c", probe], capture_output=True,
                                    text=True, check=True).stdout) for _ in range(runs))
print(f"{times[len(times) // 2]:.2f}")
PY
}

echo "dlopen + GetFilterName: $(load_ms "$plugin") ms ($plugin)"
[ -n "${BCG_BEFORE_PLUGIN:-}" ] &&
    echo "dlopen + GetFilterName: $(load_ms "$BCG_BEFORE_PLUGIN") ms ($BCG_BEFORE_PLUGIN)"
echo "bcg --version:  $(median_ms "$build/bin/bcg" --version) ms"
echo "vips --version: $(median_ms vips --version) ms"

if [ -x "$build/bin/bench_dialog" ] && command -v Xvfb >/dev/null; then
    Xvfb -displayfd 1 -nolisten tcp -screen 0 1920x1080x24 >"$build/bench-xvfb.txt" 2>/dev/null &
    xvfb=$!
    trap 'kill $xvfb' EXIT
    for _ in $(seq 100); do [ -s "$build/bench-xvfb.txt" ] && break; sleep 0.05; done
    DISPLAY=:$(head -1 "$build/bench-xvfb.txt") "$build/bin/bench_dialog" "$plugin"
fi
