# Run by CTest (through the test folder's include file) when the test program is newer than its list
# of CTest tests: asks the program for its GoogleTest tests and writes the CTest tests they run as.
#   VL_EXE       the test program          VL_OUT    the CTest file written
#   VL_COSTS     the kept costs (name runs seconds a line: tests/ctest-costs.txt)
#   VL_WHOLE     suites that run whole as one CTest test, whatever their tests' costs
#   VL_DIR       the folder the tests run in
#   VL_PROPS     further test properties (name value ...)
#
# A test whose kept cost is at least VL_ALONE_SECONDS runs as a CTest test of its own, named as
# GoogleTest names it (Suite.Test). The other tests of a suite run together in one process, as one
# CTest test named after the suite: the program's start, the sanitizers' start and leak check and the
# GL driver's start are paid once for them all, and a failure still names its test in the output.
# Each CTest test gets a time limit from its cost, so that a test that hangs fails by name.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/TestGroupsCoverage.cmake")
set(VL_ALONE_SECONDS 3)
# The time limit: a fixed margin and a multiple of the kept cost (a cost measured on a quiet machine
# may take several times as long on two busy cores).
set(VL_LIMIT_BASE 120)
set(VL_LIMIT_FACTOR 4)
# A test the costs do not know yet counts this many seconds towards its limit: one of three seconds
# or more is kept in the costs, so a test without a kept cost is shorter, and its limit is about
# that of the tests beside it.
set(VL_UNKNOWN_SECONDS ${VL_ALONE_SECONDS})

execute_process(COMMAND "${VL_EXE}" --gtest_list_tests WORKING_DIRECTORY "${VL_DIR}" TIMEOUT 600
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${VL_EXE} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()

# The kept costs, as cost_<name> variables (names hold '/' and '.', which variable names may).
if(EXISTS "${VL_COSTS}")
  file(STRINGS "${VL_COSTS}" cost_lines)
  foreach(line IN LISTS cost_lines)
    if(line STREQUAL "---")
      break()
    endif()
    if(line MATCHES "^([^ ]+) [0-9]+ ([0-9.]+)$")
      set("cost_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()

# seconds_add(<var> <seconds>): var += seconds, to a tenth of a second.
function(seconds_add var seconds)
  math(EXPR tenths "${${var}}")
  if(seconds MATCHES "^([0-9]+)\\.([0-9])")
    math(EXPR tenths "${tenths} + ${CMAKE_MATCH_1} * 10 + ${CMAKE_MATCH_2}")
  elseif(seconds MATCHES "^([0-9]+)$")
    math(EXPR tenths "${tenths} + ${CMAKE_MATCH_1} * 10")
  endif()
  set(${var} ${tenths} PARENT_SCOPE)
endfunction()

set(script "")
set(names "")
# add_ctest(<name> <filter> <known tenths> <unknown count> <has own cost>)
function(add_ctest name filter tenths unknown known_name)
  if(name IN_LIST names)
    message(FATAL_ERROR "${VL_EXE}: two CTest tests named ${name}")
  endif()
  math(EXPR limit "${VL_LIMIT_BASE} + (${tenths} * ${VL_LIMIT_FACTOR} + 9) / 10 + ${unknown} * ${VL_UNKNOWN_SECONDS} * ${VL_LIMIT_FACTOR}")
  set(props TIMEOUT ${limit} WORKING_DIRECTORY "[==[${VL_DIR}]==]" ${VL_PROPS})
  if(NOT known_name)
    # Not in the kept costs yet (a new test or group): its members' costs order it among the others.
    math(EXPR seconds "(${tenths} + ${unknown} * ${VL_UNKNOWN_SECONDS} * 10 + 9) / 10")
    list(APPEND props COST ${seconds})
  endif()
  list(JOIN props " " props)
  string(APPEND script "add_test([==[${name}]==] [==[${VL_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
                       "set_tests_properties([==[${name}]==] PROPERTIES ${props})\n")
  set(script "${script}" PARENT_SCOPE)
  list(APPEND names "${name}")
  set(names "${names}" PARENT_SCOPE)
endfunction()

# flush_suite(): the tests gathered for the current suite become CTest tests.
macro(flush_suite)
  if(suite)
    set(grouped "")
    set(alone "")
    set(tenths 0)
    set(unknown 0)
    foreach(test IN LISTS members)
      set(full "${suite}.${test}")
      if(NOT DEFINED "cost_${full}")
        math(EXPR unknown "${unknown} + 1")
        list(APPEND grouped "${full}")
        continue()
      endif()
      set(own "${cost_${full}}")
      string(REGEX MATCH "^[0-9]+" own_whole "${own}")
      if(own_whole GREATER_EQUAL VL_ALONE_SECONDS AND NOT suite IN_LIST VL_WHOLE)
        set(one 0)
        seconds_add(one "${own}")
        add_ctest("${full}" "${full}" ${one} 0 TRUE)
        list(APPEND alone "${full}")
      else()
        seconds_add(tenths "${own}")
        list(APPEND grouped "${full}")
      endif()
    endforeach()
    if(grouped)
      set(filter "${suite}.*")
      if(alone)
        list(JOIN alone ":" skip)
        string(APPEND filter "-${skip}")
      endif()
      if(DEFINED "cost_${suite}")
        # The group's own measured cost.
        set(tenths 0)
        seconds_add(tenths "${cost_${suite}}")
        add_ctest("${suite}" "${filter}" ${tenths} 0 TRUE)
      else()
        add_ctest("${suite}" "${filter}" ${tenths} ${unknown} FALSE)
      endif()
    endif()
  endif()
  set(members "")
endmacro()

# The tests in the listing's order, a suite's together; disabled ones are left out (a filter naming
# only those would run nothing).
vl_gtest_names("${listing}" tests)
set(suite "")
set(members "")
foreach(listed IN LISTS tests)
  string(REGEX MATCH "^[^.]+" listed_suite "${listed}")
  string(LENGTH "${listed_suite}." skip)
  string(SUBSTRING "${listed}" ${skip} -1 listed_test)
  if(NOT listed_suite STREQUAL suite)
    flush_suite()
    set(suite "${listed_suite}")
  endif()
  list(APPEND members "${listed_test}")
endforeach()
flush_suite()

file(WRITE "${VL_OUT}" "${script}")
