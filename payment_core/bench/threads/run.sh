#!/usr/bin/env bash
# The card control (gateway row 1) and the express-checkout control (SetCheckout) from 1, 2 and 4
# threads, each its own apartment and control driven through IDispatch, beside libcurl easy
# handles posting the same bytes, against nginx over TLS 1.2 on loopback: a new connection per
# call, then KeepAlive (libcurl: its handle reused). Each side in fresh processes, the order
# alternated, the median printed beside the best with the connections nginx saw, the CPU per call
# and the peak RSS; what each further control (or handle) adds to the peak RSS and page faults;
# for the kept works the system calls per call, counted by strace over 1 thread.
# Run after tools/build.sh: payment_core/bench/threads/run.sh [build-dir] (CALLS, ROUNDS to change;
# ONLY="card, kept" runs one work, THREADS=1 one thread count; SPLIT=1 prints each process's
# user and system time, page faults and context switches per call on stderr; STRACE=0 skips the
# count of system calls)
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$top/build}
ninja -C "$build" -j3 threads_bench >/dev/null
"$build/bench/threads_bench"
