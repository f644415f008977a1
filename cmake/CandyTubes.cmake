# Shared build settings and the helpers every folder uses.
add_library(ct_warnings INTERFACE)
target_compile_options(ct_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${CT_WERROR}>:-Werror>)

if(CT_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer: only the tests that use threads are built this way (tools/tsan.sh).
if(CT_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(CT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ct_library(name SOURCES ... [PUBLIC ...] [PRIVATE ...])
# Headers are included from the repository root: #include "engine/core/world.h".
function(ct_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ct_warnings ${A_PRIVATE})
endfunction()

# ct_test(name SOURCES ... [LIBS ...]): a GoogleTest executable registered with CTest.
# A test executable that runs threads is also listed in tools/tsan.sh (ThreadSanitizer in CI).
function(ct_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})  # shared helpers in tests/support
  target_link_libraries(${name} PRIVATE ct_warnings ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Listing the tests runs the binary when ctest starts; a sanitized binary on a loaded machine
  # takes longer than the default 5 s, and a listing that times out fails the whole run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "CT_SOURCE_DIR=${PROJECT_SOURCE_DIR};CT_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# ct_bench(name SOURCES ... [LIBS ...]): a Google Benchmark executable (printed, never fails CI).
function(ct_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ct_warnings ${A_LIBS} benchmark::benchmark)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/Subdirs.cmake)
