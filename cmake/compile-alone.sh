#!/usr/bin/env bash
# Compiles each file a batched build compiles inside its batches after another on its own, for its
# syntax only (no code, no sanitizers): a file in a batch sees what the files before it included, and
# this pass fails, naming each file, on one that does not include what it uses. A file whose first
# line of code includes the test framework's header is compiled after that header precompiled once
# (it is where the file itself includes it, so the file sees exactly what it would alone).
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
# The check of syntax runs on clang when it is there (VL_ALONE_CXX names another compiler; set empty,
# the build's own): on the same headers it finds what a file lacks as the build's compiler does, in
# well under half the time, its precompiled header read only as far as a file needs it. The build's
# compiler's own warning options stay with it.
alone_cxx="${VL_ALONE_CXX-$(command -v clang++ || true)}"
pch_suffix=gch
if [ -n "$alone_cxx" ]; then
  awk -F '\t' -v OFS='\t' -v cxx="$alone_cxx" '{ sub(/^[^ ]+/, cxx, $2); gsub(/ -Wno-subobject-linkage/, "", $2); print }' \
    "$list" >"$list.new"
  mv "$list.new" "$list"
  case "$(basename "$alone_cxx")" in clang*) pch_suffix=pch ;; esac
fi
# True when the file's first line that is neither blank nor a // comment includes the framework's
# header: nothing of the file comes before it.
framework_first() {
  awk '/^[ \t]*$/ || /^[ \t]*\/\// { next } { exit !($0 == "#include <gtest/gtest.h>") }' "$1"
}
# The framework's header precompiled once for each command of such files (a header that only
# includes it); a file whose precompiled header cannot be made is compiled without it.
pch="$build/compile-alone-pch"
rm -rf "$pch"
mkdir -p "$pch"
declare -A header_of=()
run="$build/compile-alone-run.txt"
: >"$run"
precompiled=0
while IFS=$'\t' read -r dir command file; do
  if framework_first "$file"; then
    key="$dir"$'\t'"$command"
    if [ -z "${header_of[$key]+set}" ]; then
      header="$pch/${#header_of[@]}/framework.h"
      mkdir -p "$(dirname "$header")"
      echo '#include <gtest/gtest.h>' >"$header"
      if (cd "$dir" && eval "$command -x c++-header -o \"\$header.$pch_suffix\" \"\$header\"") >"$header.log" 2>&1; then
        header_of[$key]="$header"
      else
        header_of[$key]=""
      fi
    fi
    if [ -n "${header_of[$key]}" ]; then
      printf '%s\t%s -include %q\t%s\n' "$dir" "$command" "${header_of[$key]}" "$file" >>"$run"
      precompiled=$((precompiled + 1))
      continue
    fi
  fi
  printf '%s\t%s\t%s\n' "$dir" "$command" "$file" >>"$run"
done <"$list"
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
xargs -d '\n' -P "$jobs" -I{} bash -c 'one "$1" "$2"' _ {} "$logs" <"$run" || rc=$?
if [ "$rc" -ne 0 ]; then
  cat "$logs"/*.log
  echo "compile-alone: a file does not compile on its own (it does not include what it uses)"
  exit 1
fi
echo "compile-alone: $(wc -l <"$list") files compile on their own ($precompiled after the framework's header, precompiled)"
