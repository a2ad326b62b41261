# Runs the leak probe in one mode under the environment's leak checker settings (the test stage's)
# and checks the verdict: "fails" is a leak report of the probe's one block and a failed exit,
# "passes" a clean exit with no report.
#   VL_PROBE the probe   VL_MODE engine|driver-lost|driver-held   VL_DRIVER the stand-in driver
#   VL_VERDICT fails|passes
cmake_minimum_required(VERSION 3.25)
if(NOT "$ENV{LSAN_OPTIONS}" MATCHES "suppressions=")
  message(FATAL_ERROR "LSAN_OPTIONS names no suppressions: run this test with the test stage's settings "
                      "(run-tests.sh), which it checks")
endif()
execute_process(COMMAND "${VL_PROBE}" "${VL_MODE}" "${VL_DRIVER}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out TIMEOUT 100)
set(reported FALSE)
if(out MATCHES "LeakSanitizer: detected memory leaks")
  set(reported TRUE)
endif()
if(VL_VERDICT STREQUAL "fails")
  if(rc EQUAL 0 OR NOT reported OR NOT out MATCHES "leak of 128 byte")
    message(FATAL_ERROR "the probe's lost block went unreported (exit ${rc}):\n${out}")
  endif()
elseif(NOT rc EQUAL 0 OR reported)
  message(FATAL_ERROR "the driver's block failed the program (exit ${rc}):\n${out}")
endif()
message(STATUS "${VL_MODE}: exit ${rc}, as expected")
