#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
cmake --preset debug
cmake --build --preset debug
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VL_NO_OPEN=1
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp"
# At most four rasteriser threads in the software GL driver: with one per core on larger machines
# the leak checker's stop of every thread at a test program's exit sometimes ends in a fatal error.
export LP_NUM_THREADS="${LP_NUM_THREADS:-4}" MESA_SHADER_CACHE_DISABLE=true
# The fuzz targets (clang, libFuzzer: the .cm reader, the image readers with the texture loader, the
# post-process effect file reader, the dialog reader and navigator, the setup program's readers, the
# camera track and save readers through the data sandbox), each for a bounded time.
tests/fuzz/run-fuzz.sh "${VL_FUZZ_SECONDS:-60}"
ctest --test-dir build/debug --output-on-failure -j "$(nproc)"
