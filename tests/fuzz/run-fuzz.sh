#!/usr/bin/env bash
# Fuzzes the .cm reader, the image readers with the texture loader, the
# post-process effect file reader, the dialog reader with its navigator, the
# setup program's readers and the camera track and save readers through the
# data sandbox, each for a bounded time.
#   tests/fuzz/run-fuzz.sh [seconds]    builds the targets with clang in build/fuzz, then runs them, one a core
#   tests/fuzz/run-fuzz.sh --run-only <cm|image|effect|dialog|setup|data> <fuzz program> [seconds]
# Every file in the target's regressions folder (inputs that once crashed or
# that mark an edge) and corpus folder (seeds) must pass: regressions/ and
# corpus/ for the .cm reader, <kind>-regressions/ and <kind>-corpus/ for the
# others (image-, effect-, dialog-, setup-, data-); the regressions are
# replayed first, the seeds start the fuzzing. A crash leaves its
# input in build/fuzz/artifacts: add it to the regressions folder once the
# reader is mended.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# The folder of the seed and regression folders, and the one crashes are left in (VL_FUZZ_SEEDS and
# VL_FUZZ_ARTIFACTS: others, for the check of this script).
seeds="${VL_FUZZ_SEEDS:-$here}"

# run <cm|image|effect> <program> <seconds>
run() {
  local prefix="$1-"
  [ "$1" = "cm" ] && prefix=""
  local program="$2" seconds="$3"
  # An input counts as hung after ten seconds; a data file may run to its limits of instructions and
  # memory before it is refused, which under the sanitizers takes up to a minute and a half on a busy
  # core (the deepest nested lists of the seeds): three minutes for those.
  local timeout=10
  [ "$1" = "data" ] && timeout=180
  local work artifacts="${VL_FUZZ_ARTIFACTS:-$root/build/fuzz/artifacts}" max_len=65536
  work="$(mktemp -d)"
  mkdir -p "$artifacts" "$work/corpus"
  cp "$seeds/${prefix}corpus"/* "$work/corpus/"
  # Known inputs first, each must pass: the regression inputs, read whole (some are longer than the
  # fuzzing's longest input), and a seed longer than that. The other seeds run as the fuzzing starts,
  # which runs its whole corpus before anything new and fails on an input that fails: replayed here
  # as well, the data reader's seeds (the deepest nested lists) cost minutes more under the sanitizers.
  shopt -s nullglob
  local known=("$seeds/${prefix}regressions"/*) seed
  for seed in "$seeds/${prefix}corpus"/*; do
    [ "$(stat -c %s "$seed")" -le "$max_len" ] || known+=("$seed")
  done
  if [ "${#known[@]}" -gt 0 ]; then
    "$program" "${known[@]}" || { rm -rf "$work"; return 1; }
  fi
  # Then new inputs for the given time.
  "$program" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$work/corpus" || { rm -rf "$work"; return 1; }
  rm -rf "$work"
}

if [ "${1:-}" = "--run-only" ]; then
  run "$2" "$3" "${4:-60}"
  exit
fi
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVL_FUZZ=ON -DVL_UNITY=ON -DVL_TESTS=OFF -DVL_BENCH=OFF >/dev/null
start=$SECONDS
cmake --build "$root/build/fuzz" --target cm_reader_fuzz image_fuzz effect_fuzz dialog_fuzz setup_fuzz data_file_fuzz
echo "== fuzz build: $((SECONDS - start)) s"
# The targets run side by side, as many at a time as there are cores, the longest first: the data
# readers' seeds alone take minutes under the sanitizers (the deepest nested lists), run once as they
# are replayed and once as the fuzzing starts, while the other targets fill the other cores; started
# last, they kept one core at work long after the others had ended. Each one's output goes to
# build/fuzz/logs/<kind>.log and is shown when it fails.
logs="$root/build/fuzz/logs"
mkdir -p "$logs"
jobs="$(nproc)"
declare -A pids=()
failed=0
wait_one() {
  local done_pid="" kind
  wait -n -p done_pid || true
  for kind in "${!pids[@]}"; do
    [ "${pids[$kind]}" = "$done_pid" ] || continue
    unset "pids[$kind]"
    if [ "$(cat "$logs/$kind.status" 2>/dev/null)" = 0 ]; then
      echo "fuzz $kind: passed"
    else
      failed=1
      echo "fuzz $kind: FAILED"
      cat "$logs/$kind.log"
    fi
  done
}
for target in data:data_file_fuzz cm:cm_reader_fuzz image:image_fuzz effect:effect_fuzz dialog:dialog_fuzz \
              setup:setup_fuzz; do
  kind="${target%%:*}"
  while [ "${#pids[@]}" -ge "$jobs" ]; do wait_one; done
  ( rc=0; run "$kind" "$root/build/fuzz/tests/fuzz/${target#*:}" "$seconds" >"$logs/$kind.log" 2>&1 || rc=$?
    echo "$rc" >"$logs/$kind.status" ) &
  pids[$kind]=$!
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done
exit "$failed"
