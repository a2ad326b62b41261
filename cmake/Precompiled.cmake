# Precompiled headers (VL_PCH, clang): headers that many sources include are parsed once per build.
#
# The compiler cache still serves a clone in another folder what this one compiled. A precompiled
# header names the files it was made from by their full paths, so each build makes its own (never
# from the cache: one made in another folder would name that folder's files). In its place the
# cache keys the sources that use it by the file beside it, <header>.sum (pch_external_checksum in
# the launcher's settings), which holds the header's text and the compiler's version, the same in
# every folder; the files it includes count for each source as its dependency file lists them
# (depend_mode).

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
  # The object is the precompiled header (clang writes one for a header input); its users read a copy
  # named as the cache knows precompiled headers (.pch), with <header>.sum beside it.
  set(pch ${CMAKE_CURRENT_BINARY_DIR}/${name}.pch)
  file(CONFIGURE OUTPUT ${pch}.sum CONTENT "${text}${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n" @ONLY)
  add_custom_command(OUTPUT ${pch} COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_OBJECTS:${name}> ${pch}
    DEPENDS $<TARGET_OBJECTS:${name}> COMMENT "Precompiled header ${name}")
  add_custom_target(${name}_made DEPENDS ${pch})
  set_target_properties(${name} PROPERTIES VL_PCH_FILE ${pch})
endfunction()

# vl_use_precompiled_header(<target> <name>): the target's sources are compiled with the precompiled
# header <name>, once it is made.
function(vl_use_precompiled_header target name)
  get_target_property(pch ${name} VL_PCH_FILE)
  target_compile_options(${target} PRIVATE "SHELL:-include-pch ${pch}")
  add_dependencies(${target} ${name}_made)
endfunction()
