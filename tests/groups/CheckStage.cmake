# The test stage's own checks, each run as the stage runs it on folders written here:
# cmake/TestGroupsCheck.cmake passes a build folder whose CTest tests run every test of its test
# program once, each with a time limit, and fails, naming the fault, on one where a test runs in no
# CTest test, a script's CTest test or a GoogleTest program's has a limit of 0, a test program was
# not built (GoogleTest's discovery then leaves a CTest test <name>_NOT_BUILT), or a test program's
# listing of its tests fails; cmake/GameManifest.cmake passes a game folder as its manifest lists it
# and fails, naming the file, on one where a file's bytes changed, a file was added or one removed,
# or a link points elsewhere (also at a file of the same bytes).
#   cmake -DFIXTURES=<fixtures folder> -DOUT_DIR=<the test's own folder> -P CheckStage.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")

# run_script(<script> <out rc> <out output> <-D definitions>...): cmake -P on the script.
function(run_script script rc_var out_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" ${ARGN} -P "${root}/cmake/${script}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  set(${rc_var} "${rc}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# expect(<what> <rc> <output> <fault>): "" for fault: the check passed; else it failed and said so.
function(expect what rc output fault)
  if(fault STREQUAL "")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${what}: the check failed (${rc}):\n${output}")
    endif()
    return()
  endif()
  # CMake wraps a message's lines: the fault is looked for in the text with its breaks undone.
  string(REGEX REPLACE "[ \n]+" " " text "${output}")
  string(FIND "${text}" "${fault}" at)
  if(rc EQUAL 0 OR at LESS 0)
    message(SEND_ERROR "${what}: the check answered ${rc} without \"${fault}\":\n${output}")
  endif()
endfunction()

# ---- TestGroupsCheck.cmake on a build folder of one test program ----

# The program: the fixtures' stand-in, printing a listing of two suites beside it.
set(program_dir "${OUT_DIR}/program")
file(COPY "${FIXTURES}/list-tests.sh" DESTINATION "${program_dir}")
file(WRITE "${program_dir}/listing.txt" "Suite.\n  One\n  Two\nOther.\n  Three\n")
set(program "${program_dir}/list-tests.sh")
# A program whose listing fails: the stand-in without a listing beside it.
file(COPY "${FIXTURES}/list-tests.sh" DESTINATION "${OUT_DIR}/unlisted")
set(unlisted "${OUT_DIR}/unlisted/list-tests.sh")

# The CTest tests of the right build folder: name|command|limit.
set(right
  "Suite|${program} --gtest_filter=Suite.*|60"
  "Other.Three|${program} --gtest_filter=Other.Three|60"
  "script_check|${CMAKE_COMMAND} -P check.cmake|60")
# The case's change: -<name> drops the test, <name> gives it a limit of 0, +<name> adds a test of
# that name running a program of that name (as discovery does for a program not built), !<program>
# lists a second test program.
set(cases
  "the right tests||"
  "a test run by no CTest test|-Other.Three|${program}: Other.Three runs in no CTest test"
  "a script's test with a limit of 0|script_check|the CTest test script_check has no time limit"
  "a GoogleTest test with a limit of 0|Suite|${program}: the CTest test Suite has no time limit"
  "a test program not built|+test_other_NOT_BUILT|the test program of test_other_NOT_BUILT is not built"
  "a test program whose listing fails|!${unlisted}|${unlisted} --gtest_list_tests failed")
set(n 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 what)
  list(GET parts 1 change)
  list(GET parts 2 fault)
  # The build folder: the list of its test programs and its CTest tests, the case's one changed.
  math(EXPR n "${n} + 1")
  set(build "${OUT_DIR}/build${n}")
  set(programs "${program}\n")
  if(change MATCHES "^!(.*)$")
    string(APPEND programs "${CMAKE_MATCH_1}\n")
  endif()
  file(WRITE "${build}/tests/test-programs.txt" "${programs}")
  set(tests ${right})
  if(change MATCHES "^\\+(.*)$")
    list(APPEND tests "${CMAKE_MATCH_1}|${CMAKE_MATCH_1}|60")
  endif()
  set(text "")
  foreach(t IN LISTS tests)
    string(REPLACE "|" ";" fields "${t}")
    list(GET fields 0 name)
    list(GET fields 1 command)
    list(GET fields 2 limit)
    if(change STREQUAL "-${name}")
      continue()
    elseif(change STREQUAL name)
      set(limit 0)
    endif()
    string(REPLACE " " "]=] [=[" command "${command}")
    string(APPEND text "add_test([=[${name}]=] [=[${command}]=])\n"
                       "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${limit})\n")
  endforeach()
  file(WRITE "${build}/CTestTestfile.cmake" "${text}")
  run_script(TestGroupsCheck.cmake rc output -DVL_BUILD=${build})
  expect("${what}" "${rc}" "${output}" "${fault}")
endforeach()

# ---- GameManifest.cmake on a small game folder ----

set(game "${OUT_DIR}/game")
set(manifest "${OUT_DIR}/game-manifest.txt")
file(WRITE "${game}/data/Scripts/main.lua" "print('a')\n")
file(WRITE "${game}/data/settings.lua" "return {}\n")
file(WRITE "${game}/readme.txt" "the game\n")
# A file of the same bytes as the link's target: a link turned to it reads the same bytes.
file(WRITE "${game}/data/defaults.lua" "return {}\n")
file(CREATE_LINK "settings.lua" "${game}/data/current.lua" SYMBOLIC)
run_script(GameManifest.cmake rc output -DVL_GAME=${game} -DVL_MANIFEST=${manifest} -DVL_MODE=write)
expect("the manifest written" "${rc}" "${output}" "")
# Each case changes the folder, is checked, and is put back (bytes "-> <target>": a link there).
set(cases
  "the folder as built|||"
  "a file's bytes changed|data/Scripts/main.lua|print('b')\n|data/Scripts/main.lua"
  "a file added|data/extra.lua|return 1\n|data/extra.lua"
  "a file removed|readme.txt||readme.txt"
  "a link pointed elsewhere|data/current.lua|-> ../readme.txt|data/current.lua"
  "a link pointed at a file of the same bytes|data/current.lua|-> defaults.lua|data/current.lua")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 what)
  list(GET parts 1 file)
  list(GET parts 2 bytes)
  list(GET parts 3 named)
  if(NOT file STREQUAL "")
    set(path "${game}/${file}")
    set(had FALSE)
    set(linked "")
    if(IS_SYMLINK "${path}")
      set(had TRUE)
      file(READ_SYMLINK "${path}" linked)
    elseif(EXISTS "${path}")
      set(had TRUE)
      file(READ "${path}" kept)
    endif()
    if(had)
      file(REMOVE "${path}")
    endif()
    if(bytes MATCHES "^-> (.*)$")
      file(CREATE_LINK "${CMAKE_MATCH_1}" "${path}" SYMBOLIC)
    elseif(NOT (had AND bytes STREQUAL ""))
      file(WRITE "${path}" "${bytes}")
    endif()
  endif()
  run_script(GameManifest.cmake rc output -DVL_GAME=${game} -DVL_MANIFEST=${manifest} -DVL_MODE=check)
  expect("${what}" "${rc}" "${output}" "${named}")
  if(NOT file STREQUAL "")
    file(REMOVE "${path}")
    if(NOT linked STREQUAL "")
      file(CREATE_LINK "${linked}" "${path}" SYMBOLIC)
    elseif(had)
      file(WRITE "${path}" "${kept}")
    endif()
  endif()
endforeach()
