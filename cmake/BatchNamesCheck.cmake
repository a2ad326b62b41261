# The check of the batched build's translation units: files compiled together in one batch
# (vl_unity) must not define file-local functions of the same name. Two such helpers in one batch
# either fail to compile or, worse, become overloads of each other, and a call in one file may then
# take the other file's helper where a file compiled alone would not.
#
# A file-local function is one defined at the start of a line (the code's layout) with `static` or
# inside an anonymous namespace (`namespace {` up to its closing `}  // namespace`); lines in raw
# string literals (the tests' scripts) and comments are passed over.
#
# Usage: cmake -DVL_BUILD=<build folder> -P BatchNamesCheck.cmake
# Reads every batch file (.../Unity/unity_<n>.cpp) of the build folder's targets; fails with one line per
# name defined in two files of one batch, naming the batch and the files.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED VL_BUILD)
  message(FATAL_ERROR "BatchNamesCheck: VL_BUILD is not set")
endif()

# The names of the file-local functions a file defines, in `result`.
function(vl_local_functions path result)
  file(STRINGS "${path}" lines)
  set(names "")
  set(anonymous FALSE)
  set(rawEnd "")
  set(type "(\\[\\[[a-z_]+\\]\\] )?((static|inline|constexpr|const|unsigned|signed|long|short|struct|enum) )*")
  set(function "^${type}[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\(")
  foreach(line IN LISTS lines)
    if(rawEnd)
      string(FIND "${line}" "${rawEnd}" end)
      if(end GREATER -1)
        set(rawEnd "")
      endif()
      continue()
    endif()
    # A raw string literal that does not end on the line where it starts.
    if(line MATCHES "R\"([A-Za-z0-9_]*)\\(")
      set(close ")${CMAKE_MATCH_1}\"")
      string(FIND "${line}" "R\"${CMAKE_MATCH_1}(" start)
      string(SUBSTRING "${line}" ${start} -1 rest)
      string(FIND "${rest}" "${close}" end)
      if(end EQUAL -1)
        set(rawEnd "${close}")
      endif()
    endif()
    if(line MATCHES "^namespace {")
      set(anonymous TRUE)
    elseif(anonymous AND line MATCHES "^}  // namespace$")
      set(anonymous FALSE)
    elseif((anonymous OR line MATCHES "^static ") AND line MATCHES "${function}")
      list(APPEND names "${CMAKE_MATCH_4}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# The batches of the build folder's own targets and of those one folder below it (tests/, bench/);
# deeper folders are the builds other checks make of their fixtures while this one may run.
file(GLOB batches "${VL_BUILD}/CMakeFiles/*.dir/Unity/unity_*.cpp" "${VL_BUILD}/*/CMakeFiles/*.dir/Unity/unity_*.cpp")
list(FILTER batches INCLUDE REGEX "/Unity/unity_[0-9]+\\.cpp$")
list(SORT batches)
if(NOT batches)
  message(FATAL_ERROR "BatchNamesCheck: no batch file under ${VL_BUILD} (is the build batched?)")
endif()
set(offences "")
set(files 0)
foreach(batch IN LISTS batches)
  get_filename_component(folder "${batch}" DIRECTORY)
  file(STRINGS "${batch}" includes REGEX "^#include \"")
  set(seen "")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" member "${include}")
    cmake_path(ABSOLUTE_PATH member BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE path)
    math(EXPR files "${files} + 1")
    vl_local_functions("${path}" names)
    foreach(name IN LISTS names)
      # The file that defined the name first in this batch.
      string(MAKE_C_IDENTIFIER "owner_${name}" key)
      if(DEFINED ${key})
        string(APPEND offences "\n  ${batch}: ${name} in ${${key}} and ${member}")
      else()
        set(${key} "${member}")
        list(APPEND seen ${key})
      endif()
    endforeach()
  endforeach()
  foreach(key IN LISTS seen)
    unset(${key})
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "File-local functions of the same name in one batch (rename one of them):${offences}")
endif()
list(LENGTH batches count)
message(STATUS "BatchNamesCheck: ${count} batches, ${files} files, no file-local function named twice in a batch")
