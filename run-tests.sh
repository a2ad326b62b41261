#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# Each stage says how long it took.
stage() {
  local name="$1" start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "== stage $name: $((SECONDS - start)) s"
  return "$rc"
}
# The repository keeps no file its .gitignore leaves out: one that is tracked all the same fails
# here, named (cmake/ignored-tracked.sh).
stage ignored cmake/ignored-tracked.sh .
stage install ./install-deps.sh
stage configure cmake --preset debug
stage build cmake --build --preset debug
# The build compiles the tests in batches, where a file sees what the files before it included: each
# test file is also compiled on its own, for its syntax only, so that one that does not include what
# it uses fails here, named (cmake/compile-alone.sh).
stage compile-alone cmake/compile-alone.sh build/debug tests "$(nproc)"
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VL_NO_OPEN=1
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp"
# At most four rasteriser threads in the software GL driver, and no more than the cores: with one
# per core on larger machines the leak checker's stop of every thread at a test program's exit
# sometimes ends in a fatal error, and on two cores, with a test on each, four threads a game only
# take turns (a whole game took 6 to 10 % less processor time with two than with four).
# The test programs point the driver's shader cache at the build's folder themselves
# (tests/support/TestEnvironment.cpp): the games the tests start compile the same few dozen shaders,
# which took each short game run a sixth of its time.
export LP_NUM_THREADS="${LP_NUM_THREADS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}"
# The fuzz targets (clang, libFuzzer: the .cm reader, the image readers with the texture loader, the
# post-process effect file reader, the dialog reader and navigator, the setup program's readers, the
# camera track and save readers through the data sandbox), each for a bounded time.
stage fuzz tests/fuzz/run-fuzz.sh "${VL_FUZZ_SECONDS:-60}"
# CTest starts the tests that took longest first, from the costs of the last run in this build
# folder or, in a new one, from the costs kept with the tests, so that every core stays busy to the end.
# The short tests of a suite run in one process, as one CTest test named after the suite, and each
# test has a time limit from its kept cost (cmake/TestGroupsDiscover.cmake); a test without one
# stops after two minutes, as short tests do. A test that hangs fails by name.
costs=build/debug/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest-costs.txt "$costs"
fi
# Before they run: every test of every test program is run by exactly one CTest test, each with a
# time limit (cmake/TestGroupsCheck.cmake); and a run of no test at all fails.
stage test-list cmake -DVL_BUILD=build/debug -P cmake/TestGroupsCheck.cmake
tests=0
stage tests ctest --test-dir build/debug --output-on-failure --no-tests=error --timeout 120 -j "$(nproc)" || tests=$?
# Whatever the tests did, the game folder is as the build made it: tests write only into folders of
# their own (cmake/GameManifest.cmake compares it with the list the build made).
stage game-folder cmake -DVL_GAME=build/debug/game -DVL_MANIFEST=build/debug/game-manifest.txt -DVL_MODE=check \
  -P cmake/GameManifest.cmake
exit "$tests"
