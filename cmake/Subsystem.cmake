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

# vl_test_folder(name): every .cpp under tests/<name> forms one GoogleTest program test_<name>.
function(vl_test_folder name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE vl_engine vl_testsupport GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;ALSOFT_DRIVERS=null;SDL_AUDIODRIVER=dummy;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/.ci/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
