# vl_subsystem(name): every .cpp of the folder becomes part of the object library vl_<name>.
function(vl_subsystem name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.c)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(vl_${name} OBJECT ${srcs})
  target_include_directories(vl_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(vl_${name} PUBLIC PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::LUA PkgConfig::FONTCONFIG PkgConfig::OPENAL
    PkgConfig::VORBISFILE)
  if(VL_SHORT_CONFIG)
    target_compile_definitions(vl_${name} PUBLIC VL_SHORT_CONFIG=1)
  endif()
endfunction()

# vl_test_folder(name [SHARED suite...]): every .cpp under tests/<name> forms one GoogleTest program
# test_<name>, its tests CTest tests as vl_test_groups makes them. The tests of a SHARED suite read
# one game that the program plays once for all of them: the suite runs as one CTest test, named after
# it, whatever their costs.
function(vl_test_folder name)
  cmake_parse_arguments(arg "" "" "SHARED" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE vl_engine vl_testsupport vl_testenvironment GTest::gtest GTest::gtest_main)
  vl_test_groups(test_${name} WHOLE ${arg_SHARED})
endfunction()

# vl_test_groups(target [WHOLE suite...] [PROPERTIES name value...]): the GoogleTest tests of the
# program become CTest tests when CTest starts (cmake/TestGroupsDiscover.cmake): a test that the kept
# costs (tests/ctest-costs.txt) give three seconds or more runs alone under its own name, the other
# tests of each suite run together as one test named after the suite; each has a time limit from
# its cost. The tests of a WHOLE suite all run together, whatever their costs.
function(vl_test_groups target)
  cmake_parse_arguments(arg "" "" "WHOLE;PROPERTIES" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups")
  set(script "${CMAKE_SOURCE_DIR}/cmake/TestGroupsDiscover.cmake")
  set(costs "${CMAKE_SOURCE_DIR}/tests/ctest-costs.txt")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${base}_tests.cmake\" OR\n"
    "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"${costs}\" OR\n"
    "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"${script}\" OR\n"
    "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(VL_EXE [==[$<TARGET_FILE:${target}>]==])\n"
    "    set(VL_OUT [==[${base}_tests.cmake]==])\n"
    "    set(VL_COSTS [==[${costs}]==])\n"
    "    set(VL_WHOLE [==[${arg_WHOLE}]==])\n"
    "    set(VL_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "    set(VL_PROPS [==[${arg_PROPERTIES}]==])\n"
    "    include([==[${script}]==])\n"
    "  endif()\n"
    "  include(\"${base}_tests.cmake\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
  # The test stage checks that CTest runs every test of every program listed here (vl_test_programs).
  set_property(GLOBAL APPEND PROPERTY VL_TEST_PROGRAMS "$<TARGET_FILE:${target}>")
endfunction()

# vl_test_programs(file): writes the programs vl_test_groups made CTest tests of, one a line, for the
# test stage's check (cmake/TestGroupsCheck.cmake).
function(vl_test_programs file)
  get_property(programs GLOBAL PROPERTY VL_TEST_PROGRAMS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT "${file}" CONTENT "${lines}\n")
endfunction()

# vl_unity(target...): with VL_UNITY on, the C++ files of each target are compiled VL_UNITY_BATCH at a
# time, each batch one translation unit that includes them in turn (a header is parsed once a batch
# instead of once a file). A file with compile definitions or options of its own, marked
# SKIP_UNITY_BUILD_INCLUSION or listed in VL_UNITY_APART stays a translation unit of its own. The batch files include their
# members by paths relative to themselves, so that a clone in another folder makes the same files and
# the compiler cache serves them (CMake's own unity files name absolute paths).
function(vl_unity)
  if(NOT VL_UNITY)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(srcs ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(bin ${target} BINARY_DIR)
    set(out "${bin}/CMakeFiles/${target}.dir/Unity")
    file(MAKE_DIRECTORY "${out}")
    file(REAL_PATH "${out}" realout)
    set(batch "")
    set(count 0)
    set(index 0)
    foreach(src IN LISTS srcs)
      set(member FALSE)
      if(src MATCHES "\\.cpp$" AND NOT src MATCHES "^\\$<")
        get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(defs ${src} COMPILE_DEFINITIONS)
        get_source_file_property(opts ${src} COMPILE_OPTIONS)
        get_source_file_property(flags ${src} COMPILE_FLAGS)
        get_source_file_property(incs ${src} INCLUDE_DIRECTORIES)
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE path)
        if(NOT skip AND NOT defs AND NOT opts AND NOT flags AND NOT incs AND NOT path IN_LIST VL_UNITY_APART)
          set(member TRUE)
        endif()
      endif()
      if(member)
        # Relative between the real folders: the compiler follows a build folder that is a link.
        file(REAL_PATH "${path}" real)
        file(RELATIVE_PATH rel "${realout}" "${real}")
        string(APPEND batch "#include \"${rel}\"\n")
        set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
        math(EXPR count "${count} + 1")
      endif()
      if(count EQUAL VL_UNITY_BATCH)
        vl_unity_flush()
      endif()
    endforeach()
    if(count GREATER 0)
      vl_unity_flush()
    endif()
  endforeach()
endfunction()

macro(vl_unity_flush)
  set(file "${out}/unity_${index}.cpp")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${batch}" @ONLY)
  target_sources(${target} PRIVATE "${file}")
  # GCC warns of a class whose base lies in an anonymous namespace (a test's fixture) unless the class
  # is in the file being compiled: in a batch every file is an included one.
  set_source_files_properties("${file}" PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set(batch "")
  set(count 0)
  math(EXPR index "${index} + 1")
endmacro()
