#!/usr/bin/env bash
# Fails, naming them, when the git clone at the given folder tracks a file its .gitignore leaves out
# (the logs a game writes when run in the source folder, say). Passes outside a git clone.
#   cmake/ignored-tracked.sh <folder>
set -euo pipefail
cd "$1"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 0
files=$(git ls-files --cached --ignored --exclude-standard)
if [ -n "$files" ]; then
  echo "tracked files that .gitignore leaves out:"
  echo "$files"
  exit 1
fi
