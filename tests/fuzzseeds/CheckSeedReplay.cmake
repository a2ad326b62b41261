# The fuzz stage's run of one target (tests/fuzz/run-fuzz.sh --run-only) on a target that fails on a
# planted input and on an input longer than the fuzzing makes: the run fails when the planted input is
# a seed (the seeds start the fuzzing) or a regression input (replayed before), and when a seed is
# longer than the fuzzing's longest input (replayed whole before, as the fuzzing would cut it short);
# with none of them, a second of fuzzing passes.
#   cmake -DCLANG=<clang++> -DOUT_DIR=<the test's own folder> -P CheckSeedReplay.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
set(program "${OUT_DIR}/planted_fuzz")
# The hash of the planted input, "a planted seed that fails\n" (64-bit FNV-1a).
execute_process(COMMAND "${CLANG}" -std=c++20 -O1 -fsanitize=fuzzer -DPLANTED_HASH=15773381073648265629ull
                        "${CMAKE_CURRENT_LIST_DIR}/PlantedCrash.cpp" -o "${program}"
                RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the planted target does not build:\n${out}")
endif()
string(REPEAT "x" 70000 long)

# run(<case> <expected rc: 0 or 1> [<corpus or regressions>/<name> <text>]...): the seeds folder of
# the case holds a seed that passes and the files given.
function(run case expected)
  set(seeds "${OUT_DIR}/${case}")
  file(WRITE "${seeds}/corpus/plain" "a seed that passes\n")
  file(MAKE_DIRECTORY "${seeds}/regressions")
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files name text)
    file(WRITE "${seeds}/${name}" "${text}")
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VL_FUZZ_SEEDS=${seeds} VL_FUZZ_ARTIFACTS=${OUT_DIR}/artifacts
                          "${root}/tests/fuzz/run-fuzz.sh" --run-only cm "${program}" 1
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL expected)
    message(SEND_ERROR "${case}: the run answered ${rc}, not ${expected}:\n${out}")
  elseif(expected AND NOT out MATCHES "deadly signal")
    message(SEND_ERROR "${case}: the run failed, but not on the planted failure:\n${out}")
  endif()
endfunction()

run(clean 0)
run(seed 1 corpus/planted "a planted seed that fails\n")
run(regression 1 regressions/planted "a planted seed that fails\n")
run(long-seed 1 corpus/long "${long}")
