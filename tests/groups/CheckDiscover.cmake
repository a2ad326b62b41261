# The discovery of the CTest tests on a fixed listing (fixtures/listing.txt, printed by
# fixtures/list-tests.sh as a test program would) and fixed costs (fixtures/costs.txt): the CTest
# tests it writes, each with its filter, time limit and (for a group the costs do not know) its
# cost, and every test run exactly once. Then the check the test stage runs on every program
# (vl_groups_coverage) finds each kind of fault in entries one slip away from these.
#   cmake -DFIXTURES=<fixtures folder> -DOUT_DIR=<the test's own folder> -P CheckDiscover.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")

set(VL_EXE "${FIXTURES}/list-tests.sh")
set(VL_OUT "${OUT_DIR}/fixture_tests.cmake")
set(VL_COSTS "${FIXTURES}/costs.txt")
set(VL_WHOLE "WholeRun")
set(VL_DIR "${OUT_DIR}")
set(VL_PROPS "")
include("${root}/cmake/TestGroupsDiscover.cmake")

# What it wrote: name|filter|limit|cost (a cost to order it by only where the kept costs do not
# name the CTest test itself).
file(STRINGS "${VL_OUT}" lines)
set(written "")
foreach(line IN LISTS lines)
  if(line MATCHES "^add_test\\(\\[==\\[([^]]*)\\]==\\] \\[==\\[[^]]*\\]==\\] \\[==\\[--gtest_filter=([^]]*)\\]==\\]\\)$")
    set("filter_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^set_tests_properties\\(\\[==\\[([^]]*)\\]==\\] PROPERTIES (.*)\\)$")
    set(name "${CMAKE_MATCH_1}")
    set(props "${CMAKE_MATCH_2}")
    set(limit "")
    set(cost "")
    if(props MATCHES "TIMEOUT ([0-9]+)")
      set(limit "${CMAKE_MATCH_1}")
    endif()
    if(props MATCHES "COST ([0-9]+)")
      set(cost "${CMAKE_MATCH_1}")
    endif()
    list(APPEND written "${name}|${filter_${name}}|${limit}|${cost}")
  else()
    message(SEND_ERROR "an unexpected line: ${line}")
  endif()
endforeach()

# The limit: 120 s, four times the kept cost, and three seconds for each test without one.
set(expected
  "Plain|Plain.*|127|2"                                  # its own cost after "---" is not read
  "Alone.Slow|Alone.Slow|138|"                           # three seconds or more: alone
  "Alone.Slower|Alone.Slower|168|"
  "Alone|Alone.*-Alone.Slow:Alone.Slower|122|1"          # the rest of its suite
  "Unknown|Unknown.*|144|6"                              # two tests without a kept cost
  "WholeRun|WholeRun.*|241|31"                           # a suite that runs whole
  "Typed/0|Typed/0.*|121|1"
  "Typed/1.Works|Typed/1.Works|140|"                     # a typed suite's only test, alone
  "Inst/Param.Holds/1|Inst/Param.Holds/1|132|"
  "Inst/Param|Inst/Param.*-Inst/Param.Holds/1|121|1"
  "Mixed|Mixed.*|136|4"                                  # one known, one new
  "Own|Own.*|130|")                                      # the group's own kept cost
# (Child and DISABLED_Off hold only disabled tests: no CTest test runs nothing.)
set(missing ${expected})
set(extra ${written})
if(written)
  list(REMOVE_ITEM missing ${written})
endif()
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  list(JOIN missing "\n  " m)
  list(JOIN extra "\n  " e)
  message(SEND_ERROR "The CTest tests differ from those expected.\nMissing:\n  ${m}\nWritten instead:\n  ${e}")
endif()
list(LENGTH written n)
list(REMOVE_DUPLICATES written)
list(LENGTH written unique)
if(NOT n EQUAL unique)
  message(SEND_ERROR "a CTest test was written twice")
endif()

# Every test of the listing runs exactly once.
file(READ "${FIXTURES}/listing.txt" listing)
vl_gtest_names("${listing}" names)
list(LENGTH names count)
if(NOT count EQUAL 17)
  message(SEND_ERROR "the listing's tests read as ${count}, not 17: ${names}")
endif()
set(entries "")
foreach(w IN LISTS written)
  string(REGEX REPLACE "\\|[^|]*$" "" entry "${w}")
  list(APPEND entries "${entry}")
endforeach()
vl_groups_coverage(fixture "${names}" "${entries}" faults)
if(NOT faults STREQUAL "")
  message(SEND_ERROR "${faults}")
endif()

# The stage's check finds each fault, one slip away from the right entries.
set(right "")
foreach(e IN LISTS expected)
  string(REGEX REPLACE "\\|[^|]*$" "" entry "${e}")
  list(APPEND right "${entry}")
endforeach()
set(cases
  "a suite left out|-Plain|Plain.*|127|fixture: Plain.One runs in no CTest test"
  "a group that runs its alone tests too|+Alone|Alone.*|122|fixture: Alone.Slow runs 2 times"
  "a test of its own and of its group|+Plain.One|Plain.One|121|fixture: Plain.One runs 2 times"
  "a group of disabled tests|+Child|Child.*|121|fixture: the CTest test Child runs no test"
  "a group named after another suite|+Misc|Mixed.*|121|the CTest test Misc runs Mixed.Known, named after neither"
  "a test without a time limit|+Extra|Own.A|NONE|the CTest test Extra has no time limit")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 what)
  list(GET parts 1 change)
  list(GET parts 2 filter)
  list(GET parts 3 limit)
  list(GET parts 4 fault)
  if(limit STREQUAL "NONE")
    set(limit "")
  endif()
  set(changed ${right})
  string(SUBSTRING "${change}" 1 -1 name)
  if(change MATCHES "^-")
    list(REMOVE_ITEM changed "${name}|${filter}|${limit}")
  else()
    list(APPEND changed "${name}|${filter}|${limit}")
  endif()
  vl_groups_coverage(fixture "${names}" "${changed}" found)
  string(FIND "${found}" "${fault}" at)
  if(at LESS 0)
    message(SEND_ERROR "${what}: the check did not find \"${fault}\"; it found:\n${found}")
  endif()
endforeach()
