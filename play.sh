#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it on the sample data.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
cmake --preset release
cmake --build --preset release
cd build/release/game
exec ./veloran "$@"
