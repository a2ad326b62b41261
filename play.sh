#!/usr/bin/env bash
# Installs what is missing, builds the game (the program, its setup and the
# sample game folder, no tests) and starts it on the sample data.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
cmake --preset release
cmake --build --preset release --target veloran setup sample_game
cd build/release/game
exec ./veloran "$@"
