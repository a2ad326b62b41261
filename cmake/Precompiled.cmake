# Precompiled headers (VL_PCH, clang): headers that many sources include are parsed once per build.
#
# The compiler cache still serves a clone in another folder what this one compiled. A precompiled
# header names the files it was made from by their full paths, so each build makes its own (never
# from the cache: one made in another folder would name that folder's files), and beside it a
# checksum of the contents of those files, which is the same in every folder; the cache hashes that
# checksum in place of the precompiled header (pch_external_checksum in the launcher's settings).

# vl_precompiled_header(<name> HEADERS <header>... LIKE <target>...): the precompiled header <name>
# of the headers (<vector>, "core/Core.h", ...), compiled with the usage requirements of the LIKE
# targets. A source can use it only when it is compiled with the same options: the targets that use
# it (vl_use_precompiled_header) link the same targets.
function(vl_precompiled_header name)
  cmake_parse_arguments(arg "" "" "HEADERS;LIKE" ${ARGN})
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}.hxx)
  set(text "")
  foreach(h IN LISTS arg_HEADERS)
    string(APPEND text "#include ${h}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${header} CONTENT "${text}" @ONLY)
  add_library(${name} OBJECT ${header})
  set_source_files_properties(${header} PROPERTIES LANGUAGE CXX COMPILE_OPTIONS -xc++-header)
  target_link_libraries(${name} PRIVATE ${arg_LIKE})
  set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "")
  # The object is the precompiled header (clang writes one for a header input).
  set(pch ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/${name}.hxx.o)
  add_custom_command(OUTPUT ${pch}.sum
    COMMAND ${CMAKE_COMMAND} -DVL_PCH_FILE=${pch} -P ${CMAKE_SOURCE_DIR}/cmake/PrecompiledChecksum.cmake
    DEPENDS $<TARGET_OBJECTS:${name}> ${CMAKE_SOURCE_DIR}/cmake/PrecompiledChecksum.cmake
    COMMENT "Checksum of the precompiled header ${name}")
  add_custom_target(${name}_checksum DEPENDS ${pch}.sum)
  set_target_properties(${name} PROPERTIES VL_PCH_FILE ${pch})
endfunction()

# vl_use_precompiled_header(<target> <name>): the target's sources are compiled with the precompiled
# header <name>, once it and its checksum are made.
function(vl_use_precompiled_header target name)
  get_target_property(pch ${name} VL_PCH_FILE)
  target_compile_options(${target} PRIVATE "SHELL:-include-pch ${pch}")
  add_dependencies(${target} ${name}_checksum)
endfunction()
