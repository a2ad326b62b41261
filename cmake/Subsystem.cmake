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
# test_<name>, each of its tests a CTest test of its own. The tests of a SHARED suite read one game
# that the program plays once for all of them: the suite runs as one CTest test, named after it.
function(vl_test_folder name)
  cmake_parse_arguments(arg "" "" "SHARED" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  target_link_libraries(test_${name} PRIVATE vl_engine vl_testsupport GTest::gtest GTest::gtest_main)
  if(NOT arg_SHARED)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
    return()
  endif()
  list(TRANSFORM arg_SHARED APPEND ".*" OUTPUT_VARIABLE shared)
  list(JOIN shared ":" shared)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_FILTER "-${shared}")
  foreach(suite ${arg_SHARED})
    add_test(NAME ${suite} COMMAND test_${name} --gtest_filter=${suite}.*)
    # A whole game played for many checks: among the first to start where no measured cost says otherwise.
    set_tests_properties(${suite} PROPERTIES COST 1000)
  endforeach()
endfunction()
