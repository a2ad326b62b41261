# The fuzz stage's hostile-script run (tests/fuzz/run-fuzz.sh --run-only script) on a game folder
# whose program only acts as the case says: the run fails when a regression input or a sequence ends
# the program by a signal, by a sanitizer report or by a hang, and passes when every one ends with
# exit code 0, or 1 after a report; the call the game ended on by a report is left out from then on.
#   cmake -DOUT_DIR=<the test's own folder> -P CheckScriptRun.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
file(REMOVE_RECURSE "${OUT_DIR}")
# The game: its program records the sequence's first statement as the game does, then does what the
# first word of the replayed file (else of the environment's FAKE_GAME) names.
set(game "${OUT_DIR}/game")
file(MAKE_DIRECTORY "${game}/data/Scripts")
file(WRITE "${OUT_DIR}/veloran"
  "#!/bin/sh\n"
  "what=\"$FAKE_GAME\"\n"
  "[ -f replay.lua ] && what=\"$(head -n 1 replay.lua)\"\n"
  "echo \"engine_Serv('GAME', 'QUIT')\" > calls.lua\n"
  "case \"$what\" in\n"
  "  signal) kill -SEGV $$ ;;\n"
  "  sanitizer) echo 'ERROR: AddressSanitizer: heap-use-after-free' >&2; exit 1 ;;\n"
  "  hang) exec sleep 60 ;;\n"
  "  report) mkdir -p logs; echo 'a report that ends the game' > logs/errlog.txt; exit 1 ;;\n"
  "esac\n"
  "exit 0\n")
file(COPY "${OUT_DIR}/veloran" DESTINATION "${game}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# run(<case> <expected rc: 0 or 1> <what the seeds' games do> [<regression input's first line>]): one
# second of the run on the seeds, after the regression input when given.
function(run case expected seeds)
  set(dir "${OUT_DIR}/${case}")
  file(MAKE_DIRECTORY "${dir}/script-regressions" "${dir}/script-corpus" "${dir}/artifacts")
  if(ARGN)
    file(WRITE "${dir}/script-regressions/input.lua" "${ARGN}\n-- tick\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VL_FUZZ_SEEDS=${dir} VL_FUZZ_ARTIFACTS=${dir}/artifacts
                          VL_SCRIPT_SEED=1 VL_SCRIPT_TIMEOUT=3 FAKE_GAME=${seeds}
                          "${root}/tests/fuzz/run-fuzz.sh" --run-only script "${game}" 1
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL expected)
    message(SEND_ERROR "${case}: the run answered ${rc}, not ${expected}:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(clean 0 quit)
run(ending-by-a-report 0 report)
# Each sequence of the second ended on the same call.
file(STRINGS "${OUT_DIR}/ending-by-a-report/artifacts/script-avoid" avoid)
list(REMOVE_DUPLICATES avoid)
if(NOT avoid STREQUAL "call engine_Serv('GAME', 'QUIT')")
  message(SEND_ERROR "the call the game ended on is not left out: \"${avoid}\"")
endif()
run(signal 1 signal)
if(NOT EXISTS "${OUT_DIR}/signal/artifacts/script-1.lua")
  message(SEND_ERROR "the failing sequence is not kept:\n${out}")
endif()
run(sanitizer-report 1 sanitizer)
run(hang 1 hang)
if(NOT out MATCHES "a hang")
  message(SEND_ERROR "the hang is not named:\n${out}")
endif()
foreach(what signal sanitizer hang)
  run(regression-${what} 1 quit ${what})
  if(NOT out MATCHES "the regression input .*input.lua failed")
    message(SEND_ERROR "regression-${what}: the run failed, but not on the regression input:\n${out}")
  endif()
endforeach()
run(regression-report 0 quit report)
