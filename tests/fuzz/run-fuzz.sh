#!/usr/bin/env bash
# Fuzzes the .cm reader, the image readers with the texture loader, the
# post-process effect file reader, the dialog reader with its navigator, the
# setup program's readers and the camera track and save readers through the
# data sandbox, each for a bounded time; and beside them the hostile-script
# run: the sample played with random sequences of the calls a game's scripts
# have, after New game.
#   tests/fuzz/run-fuzz.sh [seconds]    builds the targets with clang in build/fuzz, then runs them, one a core
#   tests/fuzz/run-fuzz.sh --run-only <cm|image|effect|dialog|setup|data> <fuzz program> [seconds]
#   tests/fuzz/run-fuzz.sh --run-only script <game folder> [seconds]
# Every file in the target's regressions folder (inputs that once crashed or
# that mark an edge) and corpus folder (seeds) must pass: regressions/ and
# corpus/ for the .cm reader, <kind>-regressions/ and <kind>-corpus/ for the
# others (image-, effect-, dialog-, setup-, data-); the regressions are
# replayed first, the seeds start the fuzzing. A crash leaves its
# input in build/fuzz/artifacts: add it to the regressions folder once the
# reader is mended.
# The hostile-script run plays the game the debug preset builds
# (build/debug/game, or VL_FUZZ_GAME), one game a sequence: in a copy of the
# game folder, data/Scripts/autorun.lua is hostile-script.lua (after a line
# that sets its table), which clicks New game and, once the pilot has the
# ship, makes up to 600 calls, a few to a tick, then quits. A sequence fails
# when the game ends by a signal or a sanitizer report or has not ended after
# four minutes (VL_SCRIPT_TIMEOUT seconds); an end by a report that ends the game ("mhl", exit code 1)
# passes, and the call it ended on is mostly left out from then on. Its
# regression inputs (script-regressions/: sequences as the game recorded
# them, one statement a line, "-- tick" between ticks) are replayed first;
# then the sequences of the seeds from VL_SCRIPT_SEED (else one drawn anew,
# printed) on, until the time is up. script-corpus/ names calls to leave out
# ("part <name>": a node's name whose delete the engine refuses, "noset
# <name>": one whose set ends the game, "call <statement>"). A failing
# sequence is left as build/fuzz/artifacts/script-<seed>.lua; the calls the
# run learned to leave out are added to build/fuzz/artifacts/script-avoid.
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

# The hostile-script run. One sequence: a copy of the game folder whose autorun.lua is the sequence
# (tests/fuzz/hostile-script.lua after a line that sets its table), the game started in it with no
# display until it ends. It fails when the game ends by a signal or a sanitizer report, or is still
# running after four minutes (a hang); an end with exit code 0 or 1 (the game ended by a report, or
# quit at the sequence's end) passes. What the game did is left in <work>/game/calls.lua.
# A call the game ended on is added to <work>/avoid and <artifacts>/script-avoid.
#   sequence <work> <game folder> seed <n> | replay <file> <artifacts>
sequence() {
  local work="$1" game="$2" kind="$3" value="$4" artifacts="$5" rc=0 header
  rm -rf "$work/game"
  cp -r "$game" "$work/game"
  rm -rf "$work/game/logs"
  if [ "$kind" = seed ]; then
    header="hostile = { seed = $value, calls = 600"
  else
    cp "$value" "$work/game/replay.lua"
    header="hostile = { replay = \"replay.lua\""
  fi
  { echo "$header, record = \"calls.lua\", avoid = \"$work/avoid\" }"
    cat "$here/hostile-script.lua"; } >"$work/game/data/Scripts/autorun.lua"
  # The software GL driver keeps the shaders it compiles where the tests' games keep theirs.
  ( cd "$work/game" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null VL_NO_OPEN=1 \
      LP_NUM_THREADS="${LP_NUM_THREADS:-2}" MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-$game/../shader-cache}" \
      LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp}" \
      timeout -k 10 "${VL_SCRIPT_TIMEOUT:-240}" ./veloran >"$work/out.txt" 2>"$work/err.txt" ) || rc=$?
  local ending
  ending="$(tail -n 1 "$work/game/logs/errlog.txt" 2>/dev/null | cut -c 1-300 || true)"
  grep -m 3 '^hostile' "$work/err.txt" || true
  echo "sequence $kind $value: exit $rc after $(grep -vc '^--' "$work/game/calls.lua" 2>/dev/null) calls${ending:+, the last report: $ending}"
  if [ "$rc" -gt 1 ] || grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:|UndefinedBehaviorSanitizer" \
       "$work/err.txt"; then
    [ "$rc" = 124 ] && echo "the game did not end: a hang"
    tail -n 60 "$work/err.txt"
    return 1
  fi
  # A call the game ended on: the generator leaves it out from now on (a delete or a set by the
  # node's name, a new node by its class, any other call by its text).
  if [ "$kind" = seed ] && [ "$rc" = 1 ] && [ -n "$ending" ] && [ "$(tail -n 1 "$work/game/calls.lua")" != "-- quit" ]; then
    grep -v '^--' "$work/game/calls.lua" | tail -n 1 |
      sed -E -e 's/^engine_DelVar\("([^"]*\.)?([^."]+)"\)$/part \2/; s/^engine_SetVar\("([^"]*\.)?([^."]+)", "[^"]*"\)$/noset \2/;' \
          -e 's/^engine_Add(Cashed)?Var\("[^"]*", "[^"]*", "([A-Za-z0-9_]+)".*/class \2/; t; s/^/call /' \
      | tee -a "$artifacts/script-avoid" >>"$work/avoid" || true
  fi
}

# run_script <game folder> <seconds>: the hostile-script run. Its regression inputs (sequences once
# recorded, replayed) first, then sequences of the seeds from 1 on until the time is up. The
# generator leaves out what tests/fuzz/script-corpus/avoid names and what the run learns to avoid; a
# sequence that fails is kept as build/fuzz/artifacts/script-<seed>.lua.
run_script() {
  local game="$1" seconds="$2" work artifacts="${VL_FUZZ_ARTIFACTS:-$root/build/fuzz/artifacts}" file
  # The first seed: VL_SCRIPT_SEED, else one drawn now.
  local seed=$(( ${VL_SCRIPT_SEED:-$(( (RANDOM << 15 | RANDOM) + 1 ))} - 1 )) first
  [ -x "$game/veloran" ] || { echo "no game in $game: build the debug preset first"; return 1; }
  work="$(mktemp -d)"
  mkdir -p "$artifacts"
  # The names in the engine's game code (those it gives its nodes' parts among them), then the calls
  # the run learned before.
  grep -rhoE '"[a-zA-Z_][a-zA-Z_0-9]*"' --include='*.cpp' --include='*.h' "$root/game" |
    sed -E 's/^"(.*)"$/part \1/' | sort -u >"$work/avoid" || true
  cat "$seeds/script-corpus"/* >>"$work/avoid" 2>/dev/null || true
  shopt -s nullglob
  for file in "$seeds/script-regressions"/*; do
    sequence "$work" "$game" replay "$file" "$artifacts" || { echo "the regression input $file failed"; rm -rf "$work"; return 1; }
  done
  local start=$SECONDS
  first=$((seed + 1))
  while [ $((SECONDS - start)) -lt "$seconds" ]; do
    seed=$((seed + 1))
    if ! sequence "$work" "$game" seed "$seed" "$artifacts"; then
      cp "$work/game/calls.lua" "$artifacts/script-$seed.lua" || true
      echo "the sequence of seed $seed failed: its calls are in $artifacts/script-$seed.lua"
      rm -rf "$work"
      return 1
    fi
  done
  echo "the hostile-script run: the seeds $first to $seed in $((SECONDS - start)) s"
  rm -rf "$work"
}

if [ "${1:-}" = "--run-only" ]; then
  if [ "$2" = script ]; then run_script "$3" "${4:-60}"; else run "$2" "$3" "${4:-60}"; fi
  exit
fi
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVL_FUZZ=ON -DVL_UNITY=ON -DVL_TESTS=OFF -DVL_BENCH=OFF >/dev/null
start=$SECONDS
cmake --build "$root/build/fuzz" --target cm_reader_fuzz image_fuzz effect_fuzz dialog_fuzz setup_fuzz data_file_fuzz
# The hostile-script run plays the game the debug preset builds (run-tests.sh has built it by now).
game="${VL_FUZZ_GAME:-$root/build/debug/game}"
if [ ! -x "$game/veloran" ] && [ -z "${VL_FUZZ_GAME:-}" ]; then
  (cd "$root" && cmake --preset debug >/dev/null && cmake --build --preset debug --target sample_game)
fi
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
for target in data:data_file_fuzz script:game cm:cm_reader_fuzz image:image_fuzz effect:effect_fuzz dialog:dialog_fuzz \
              setup:setup_fuzz; do
  kind="${target%%:*}"
  while [ "${#pids[@]}" -ge "$jobs" ]; do wait_one; done
  ( rc=0
    if [ "$kind" = script ]; then run_script "$game" "$seconds" >"$logs/$kind.log" 2>&1 || rc=$?
    else run "$kind" "$root/build/fuzz/tests/fuzz/${target#*:}" "$seconds" >"$logs/$kind.log" 2>&1 || rc=$?; fi
    echo "$rc" >"$logs/$kind.status" ) &
  pids[$kind]=$!
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done
exit "$failed"
