#!/usr/bin/env bash
# Fuzzes the .cm reader, the image readers with the texture loader, the
# post-process effect file reader, the dialog reader with its navigator, the
# setup program's readers and the camera track and save readers through the
# data sandbox, each for a bounded time.
#   tests/fuzz/run-fuzz.sh [seconds]    builds the targets with clang in build/fuzz, then runs each
#   tests/fuzz/run-fuzz.sh --run-only <cm|image|effect|dialog|setup|data> <fuzz program> [seconds]
# Every file in the target's regressions folder (inputs that once crashed or
# that mark an edge) and corpus folder (seeds) is replayed first: regressions/
# and corpus/ for the .cm reader, <kind>-regressions/ and <kind>-corpus/ for
# the others (image-, effect-, dialog-, setup-, data-). A crash leaves its
# input in build/fuzz/artifacts: add it to the regressions folder once the
# reader is mended.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# run <cm|image|effect> <program> <seconds>
run() {
  local prefix="$1-"
  [ "$1" = "cm" ] && prefix=""
  local program="$2" seconds="$3"
  local work artifacts="$root/build/fuzz/artifacts"
  work="$(mktemp -d)"
  mkdir -p "$artifacts" "$work/corpus"
  cp "$here/${prefix}corpus"/* "$work/corpus/"
  # Known inputs first: each must pass.
  shopt -s nullglob
  local known=("$here/${prefix}regressions"/* "$here/${prefix}corpus"/*)
  "$program" "${known[@]}" || { rm -rf "$work"; return 1; }
  # Then new inputs for the given time.
  "$program" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$work/corpus" || { rm -rf "$work"; return 1; }
  rm -rf "$work"
}

if [ "${1:-}" = "--run-only" ]; then
  run "$2" "$3" "${4:-60}"
  exit
fi
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVL_FUZZ=ON -DVL_TESTS=OFF -DVL_BENCH=OFF >/dev/null
cmake --build "$root/build/fuzz" --target cm_reader_fuzz image_fuzz effect_fuzz dialog_fuzz setup_fuzz data_file_fuzz
run cm "$root/build/fuzz/tests/fuzz/cm_reader_fuzz" "$seconds"
run image "$root/build/fuzz/tests/fuzz/image_fuzz" "$seconds"
run effect "$root/build/fuzz/tests/fuzz/effect_fuzz" "$seconds"
run dialog "$root/build/fuzz/tests/fuzz/dialog_fuzz" "$seconds"
run setup "$root/build/fuzz/tests/fuzz/setup_fuzz" "$seconds"
run data "$root/build/fuzz/tests/fuzz/data_file_fuzz" "$seconds"
