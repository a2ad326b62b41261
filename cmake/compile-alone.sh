#!/usr/bin/env bash
# Compiles each file a batched build compiles inside its batches on its own, for its syntax only (no
# code, no sanitizers): a file in a batch sees what the files before it included, and this pass
# fails, naming each file, on one that does not include what it uses.
#   cmake/compile-alone.sh <build folder> <folder whose files are checked> [jobs]
set -euo pipefail
build="$(cd "$1" && pwd)"
under="$(cd "$2" && pwd -P)"
jobs="${3:-$(nproc)}"
here="$(cd "$(dirname "$0")" && pwd)"
list="$build/compile-alone.txt"
logs="$build/compile-alone"
rm -rf "$logs"
mkdir -p "$logs"
cmake -DVL_COMMANDS="$build/compile_commands.json" -DVL_UNDER="$under" -DVL_OUT="$list" -P "$here/CompileAloneList.cmake"
# One file: its errors go to a log of its own, kept only when it fails.
one() {
  local dir command file log
  IFS=$'\t' read -r dir command file <<<"$1"
  log="$2/$(tr / _ <<<"${file#/}").log"
  if (cd "$dir" && eval "$command -fsyntax-only \"\$file\"") >"$log" 2>&1; then
    rm -f "$log"
  else
    echo "compiled alone: $file FAILED"
    return 1
  fi
}
export -f one
rc=0
xargs -d '\n' -P "$jobs" -I{} bash -c 'one "$1" "$2"' _ {} "$logs" <"$list" || rc=$?
if [ "$rc" -ne 0 ]; then
  cat "$logs"/*.log
  echo "compile-alone: a file does not compile on its own (it does not include what it uses)"
  exit 1
fi
echo "compile-alone: $(wc -l <"$list") files compile on their own"
