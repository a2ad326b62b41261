# The layer check: the engine's folders stack
#   platform < core < render < sound < scene < fx < physics < game < ui < script < apps
# and a .h or .cpp file never includes (#include "<folder>/...") a folder
# above its own. A lower layer reaches a higher one only through a seam it
# declares itself, which the programs bind before the start
# (BindEngineServices(), apps/compose/). No file is an exception.
#
# Usage: cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
# Fails with one line per offending include.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR is not set")
endif()

set(layers platform core render sound scene fx physics game ui script apps)

set(offences "")
set(checked 0)
foreach(layer IN LISTS layers)
  list(FIND layers ${layer} own)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  list(SORT files)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z_]+)/.*$" "\\1" target "${line}")
      list(FIND layers ${target} rank)
      if(rank GREATER own)
        string(STRIP "${line}" line)
        string(APPEND offences "\n  ${file}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "CheckLayers: no source file under ${SOURCE_DIR}")
endif()
if(offences)
  list(JOIN layers " < " order)
  message(FATAL_ERROR "Includes of a higher layer (${order}):${offences}")
endif()
message(STATUS "CheckLayers: ${checked} files, no include of a higher layer")
