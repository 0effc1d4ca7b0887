# Helpers shared by every folder: libraries, tests, fuzz targets and benchmarks.
include_guard(GLOBAL)
include(GoogleTest)

# orla_library(NAME folder SOURCES ... [LINKS ...]): the static library orla_<folder>.
# Its public include directory is src/, so headers are included as "folder/file.h".
function(orla_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_library(orla_${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(orla_${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_LINKS)
    target_link_libraries(orla_${ARG_NAME} PUBLIC ${ARG_LINKS})
  endif()
endfunction()

# orla_test(NAME name SOURCES ... LINKS ...): a GoogleTest executable run by ctest.
# Tests find the programs under $ORLA_BUILD_DIR/bin (set by ctest), and the
# build and source trees through the definitions ORLA_TEST_BUILD_DIR and
# ORLA_TEST_SOURCE_DIR (string literals).
function(orla_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${ARG_NAME} PRIVATE
    ORLA_TEST_BUILD_DIR="${PROJECT_BINARY_DIR}" ORLA_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One variable only: a list here would be split into separate properties.
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORLA_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# orla_fuzz_target(NAME name SOURCES ... LINKS ...): a libFuzzer-style entry point.
# In the normal build it becomes a program that replays the saved corpus under
# tests/fuzz/corpus/<name>, run by ctest; with ORLA_FUZZ (clang) it is a real fuzzer.
function(orla_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINKS" ${ARGN})
  set(target fuzz_${ARG_NAME})
  if(ORLA_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${ARG_NAME})
    add_test(NAME ${target}_corpus COMMAND ${target} ${corpus})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()

# orla_bench(NAME name SOURCES ... LINKS ...): a Google Benchmark program.
function(orla_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(bench_${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(bench_${ARG_NAME} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
