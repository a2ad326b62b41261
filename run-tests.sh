#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
cmake --preset debug
cmake --build --preset debug
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VL_NO_OPEN=1
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp"
# The fuzz targets (clang, libFuzzer: the .cm reader, the image readers with the texture loader), each for a bounded time.
tests/fuzz/run-fuzz.sh "${VL_FUZZ_SECONDS:-60}"
ctest --test-dir build/debug --output-on-failure -j "$(nproc)"
