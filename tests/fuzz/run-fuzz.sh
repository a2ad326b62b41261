#!/usr/bin/env bash
# Fuzzes the .cm reader for a bounded time.
#   tests/fuzz/run-fuzz.sh [seconds]    builds the target with clang in build/fuzz, then runs it
#   tests/fuzz/run-fuzz.sh --run-only <fuzz program> [seconds]
# Every file in regressions/ (inputs that once crashed) and corpus/ (seeds)
# is replayed first. A crash leaves its input in build/fuzz/artifacts: add it
# to regressions/ once the reader is mended.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [ "${1:-}" = "--run-only" ]; then
  program="$2"
  seconds="${3:-60}"
else
  seconds="${1:-60}"
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVL_FUZZ=ON -DVL_TESTS=OFF -DVL_BENCH=OFF >/dev/null
  cmake --build "$root/build/fuzz" --target cm_reader_fuzz
  program="$root/build/fuzz/tests/fuzz/cm_reader_fuzz"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$root/build/fuzz/artifacts"
mkdir -p "$artifacts" "$work/corpus"
cp "$here"/corpus/* "$work/corpus/"

# Known inputs first: each must pass.
shopt -s nullglob
known=("$here"/regressions/* "$here"/corpus/*)
"$program" "${known[@]}"
# Then new inputs for the given time.
"$program" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$work/corpus"
