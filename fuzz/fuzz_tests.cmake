# The fuzz targets in the tests: when a clang with libFuzzer is installed,
# they are built with it into fuzz/ in the build directory, as part of the
# build, and each runs for a few seconds from its seed corpus as a test.
# Without one the build needs no clang and one skipped test says so.
set(VORN_FUZZ_SECONDS 3 CACHE STRING "Seconds each fuzz target runs in the tests")

find_program(VORN_FUZZ_CXX
  NAMES clang++-22 clang++-21 clang++-20 clang++-19 clang++-18 clang++-17 clang++-16 clang++
  DOC "clang++ that builds the fuzz targets")

# A compiler that can build C++20 as this project writes it and link libFuzzer.
set(vorn_fuzz_usable OFF)
if(VORN_FUZZ_CXX)
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/fuzz_probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\n#include <source_location>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t size) {\n"
    "  return static_cast<int>(std::source_location::current().line() * 0 + size * 0);\n}\n")
  execute_process(
    COMMAND ${VORN_FUZZ_CXX} -std=c++20 -fsanitize=fuzzer,address,undefined probe.cpp -o probe
    WORKING_DIRECTORY ${probe_dir} RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(vorn_fuzz_usable ON)
  endif()
endif()

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
if(vorn_fuzz_usable)
  include(ExternalProject)
  ExternalProject_Add(fuzz_targets
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_ARGS -DVORN_FUZZ=ON -DCMAKE_CXX_COMPILER=${VORN_FUZZ_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DVORN_WERROR=${VORN_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  foreach(fuzz_source ${fuzz_sources})
    get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" fuzz_name ${fuzz_name})
    add_test(NAME fuzz.${fuzz_name}
      COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run.sh ${VORN_FUZZ_SECONDS} ${fuzz_name})
    set_tests_properties(fuzz.${fuzz_name} PROPERTIES
      ENVIRONMENT "FUZZ_BUILD_DIR=${CMAKE_BINARY_DIR}/fuzz;FUZZ_NO_BUILD=1"
      TIMEOUT 120)
  endforeach()
else()
  add_test(NAME fuzz.skipped COMMAND sh -c
    "echo 'No clang++ (16 or later) with libFuzzer: the fuzz targets are not built or run.'; exit 77")
  set_tests_properties(fuzz.skipped PROPERTIES SKIP_RETURN_CODE 77)
endif()
