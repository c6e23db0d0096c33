# The version has one place: project(VERSION) in the top CMakeLists.txt.
# tessarine_generate_version(<dir>) writes <dir>/format/version.h from it,
# for the engine and the portable code of both builds.
#
# Run as a script, for builds outside CMake (fuzz/run.sh), it first reads
# project(VERSION) from that file:
#   cmake -DOUTPUT_DIR=<dir> -P cmake/TessarineVersion.cmake
get_filename_component(_tessarine_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(tessarine_generate_version dir)
  configure_file(${_tessarine_root}/format/version.h.in ${dir}/format/version.h @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT OUTPUT_DIR)
    message(FATAL_ERROR "usage: cmake -DOUTPUT_DIR=<dir> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  file(READ ${_tessarine_root}/CMakeLists.txt _top)
  if(NOT _top MATCHES "project\\([^)]*VERSION ([0-9]+)\\.([0-9]+)\\.([0-9]+)")
    message(FATAL_ERROR "no project(... VERSION x.y.z) in ${_tessarine_root}/CMakeLists.txt")
  endif()
  set(PROJECT_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(PROJECT_VERSION_MINOR ${CMAKE_MATCH_2})
  set(PROJECT_VERSION_PATCH ${CMAKE_MATCH_3})
  set(PROJECT_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
  tessarine_generate_version(${OUTPUT_DIR})
endif()
