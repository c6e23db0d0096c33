# Test registration shared by every tests/<dir>/CMakeLists.txt.
#
# In the cross build a test exe runs under Wine through scripts/wine-run, in
# the 32-bit prefix; tessarine_add_gtest(target P64) also runs the whole exe
# in the 64-bit prefix. Native test exes run directly.
include(GoogleTest)

set(TESSARINE_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run)

macro(tessarine_setup_gtest)
  if(NOT TARGET GTest::gtest_main)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gtest ALIAS gtest)
    endif()
  endif()
endmacro()

# tessarine_add_gtest(<target> [P64] [TIMEOUT seconds] [SERIAL filter LOCK resource])
#
# SERIAL names (as a --gtest_filter) the tests that change state the whole
# prefix shares, such as the pending restart operations: they run one at a
# time with every other test that holds the same LOCK, and so do the whole-exe
# runs in the 64-bit prefix.
function(tessarine_add_gtest target)
  cmake_parse_arguments(ARG "P64" "TIMEOUT;SERIAL;LOCK" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  if(TESSARINE_WINDOWS)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${TESSARINE_WINE_RUN};p32")
    set(_labels "wine_p32")  # one label: lists do not survive test discovery
  else()
    set(_labels "native")
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      TEST_FILTER "-${ARG_SERIAL}"
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${_labels}")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      TEST_FILTER "${ARG_SERIAL}"
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${_labels}" RESOURCE_LOCK "${ARG_LOCK}_p32")
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${_labels}")
  endif()
  if(TESSARINE_WINDOWS AND ARG_P64)
    add_test(NAME ${target}.p64 COMMAND ${TESSARINE_WINE_RUN} p64 $<TARGET_FILE:${target}>)
    set_tests_properties(${target}.p64 PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "wine_p64")
    if(ARG_LOCK)
      set_tests_properties(${target}.p64 PROPERTIES RESOURCE_LOCK "${ARG_LOCK}_p64")
    endif()
  endif()
endfunction()

# tessarine_glob_test_exe(<target> <libs...>): one exe from the *_test.cpp beside the caller.
function(tessarine_glob_test_exe target)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${target} ${_srcs})
  target_link_libraries(${target} PRIVATE ${ARGN})
  set(${target}_CREATED ON PARENT_SCOPE)
endfunction()
