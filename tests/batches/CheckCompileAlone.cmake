# The stage that compiles each batched file on its own (cmake/compile-alone.sh), on build folders
# written here whose one batch compiles as a whole: it must fail, naming the file that uses what only
# an earlier file of its batch included (a standard header, the test framework's header, or a
# standard header the framework's brings, used before the file includes the framework's), and pass
# once no such file is in the batch, compiling a file that includes the framework first after the
# framework's header precompiled.
#   cmake -DFIXTURES=<fixtures folder> -DOUT_DIR=<the test's own folder> -DCXX=<compiler> -P CheckCompileAlone.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
file(REMOVE_RECURSE "${OUT_DIR}")
set(src "${FIXTURES}/alone/src")

# batch(<folder> <files>...): a build folder with one batch of the files, and its compile command.
function(batch folder)
  set(unity "${folder}/CMakeFiles/sample.dir/Unity/unity_0.cpp")
  set(text "")
  foreach(f IN LISTS ARGN)
    string(APPEND text "#include \"${src}/${f}\"\n")
  endforeach()
  file(WRITE "${unity}" "${text}")
  file(WRITE "${folder}/compile_commands.json" "[\n{\n  \"directory\": \"${folder}\",\n  \"command\": \"${CXX} -std=c++20 -fsanitize=address -O1 -g -o sample.o -c ${unity}\",\n  \"file\": \"${unity}\",\n  \"output\": \"sample.o\"\n}\n]\n")
  # The batch compiles as a whole: only the file alone shows what it misses.
  execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only "${unity}" RESULT_VARIABLE rc ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the fixture's batch does not compile as a whole:\n${out}")
  endif()
endfunction()

# alone(<folder> <expected rc: 0 or 1> <text the output must hold>), with the compiler the check
# takes (VL_ALONE_CXX as in ${alone_env}).
function(alone folder expected fault)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${alone_env} "${root}/cmake/compile-alone.sh" "${folder}" "${src}" 2
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  string(FIND "${out}" "${fault}" at)
  if(NOT rc EQUAL expected OR at LESS 0)
    message(SEND_ERROR "${folder} (${alone_env}): compile-alone answered ${rc}, not ${expected} with \"${fault}\":\n${out}")
  endif()
endfunction()

batch("${OUT_DIR}/missing" Names.cpp Greeting.cpp Counting.cpp)
batch("${OUT_DIR}/unincluded" FrameworkFirst.cpp FrameworkUnincluded.cpp)
batch("${OUT_DIR}/before" FrameworkFirst.cpp CodeBeforeFramework.cpp)
batch("${OUT_DIR}/whole" Names.cpp Counting.cpp FrameworkFirst.cpp)
# The check as the test stage runs it (on clang where it is installed), and on the build's own compiler.
foreach(alone_env IN ITEMS --unset=VL_ALONE_CXX VL_ALONE_CXX=)
  alone("${OUT_DIR}/missing" 1 "compiled alone: ${src}/Greeting.cpp FAILED")
  alone("${OUT_DIR}/missing" 1 "Greeting.cpp:2")
  alone("${OUT_DIR}/unincluded" 1 "compiled alone: ${src}/FrameworkUnincluded.cpp FAILED")
  alone("${OUT_DIR}/before" 1 "compiled alone: ${src}/CodeBeforeFramework.cpp FAILED")
  alone("${OUT_DIR}/whole" 0 "compile-alone: 2 files compile on their own (1 after the framework's header, precompiled)")
endforeach()
