#!/usr/bin/env bash
# Server certificate checks from 1, 2 and 4 threads: the certificate library's chain and SSL
# policy beside OpenSSL's X509_verify_cert with one store per thread, on a root/intermediate/leaf
# chain made at run time; each count a fresh process, the sides alternated, the median of REPEATS
# rounds (default 5) of SECONDS_PER_RUN seconds (default 1). Prints the checks per second, the
# scaling efficiency rate(4)/(4 x rate(1)) of each and their ratio.
# Run after tools/build.sh: platform/crypt32/bench/run.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$top/build}
ninja -C "$build" -j3 crypt32_chain_bench >/dev/null
"$build/bench/crypt32_chain_bench"
