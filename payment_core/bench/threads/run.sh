#!/usr/bin/env bash
# The card control (gateway row 1) and the express-checkout control (SetCheckout) from 1, 2 and 4
# threads, each its own apartment and control driven through IDispatch, beside libcurl easy
# handles posting the same bytes, against nginx over TLS 1.2 on loopback: a new connection per
# call, then KeepAlive (libcurl: its handle reused). Each side in fresh processes, the order
# alternated, the median printed with the connections nginx saw and the CPU per call.
# Run after tools/build.sh: payment_core/bench/threads/run.sh [build-dir] (CALLS, ROUNDS to change;
# ONLY="card, kept" runs one work, THREADS=1 one thread count; SPLIT=1 prints each process's
# user and system time, page faults and context switches per call on stderr)
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$top/build}
ninja -C "$build" -j3 threads_bench >/dev/null
"$build/bench/threads_bench"
