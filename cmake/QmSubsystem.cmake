# qm_subsystem(NAME [LABEL label] [DEPENDS targets...] [TEST_DEPENDS targets...])
#
# One static library per subsystem folder: every .cpp below the folder except tests/.
# tests/*.cpp (without *_bench.cpp) become the subsystem's one GoogleTest binary,
# registered with CTest under the label; tests/*_bench.cpp become its benchmark binary.
function(qm_subsystem name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPENDS;TEST_DEPENDS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${name})
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  add_library(qm_${name} STATIC ${sources})
  target_include_directories(qm_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(qm_${name} PUBLIC ${ARG_DEPENDS} Threads::Threads)

  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  set(bench_sources ${test_sources})
  list(FILTER test_sources EXCLUDE REGEX "_bench\\.cpp$")
  list(FILTER bench_sources INCLUDE REGEX "_bench\\.cpp$")

  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE qm_${name} ${ARG_TEST_DEPENDS} GTest::gtest_main GTest::gmock)
    add_test(NAME ${name} COMMAND ${name}_tests)
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL})
  endif()
  if(bench_sources AND QM_BENCHMARKS)
    add_executable(${name}_bench ${bench_sources})
    target_link_libraries(${name}_bench PRIVATE qm_${name} benchmark::benchmark_main)
  endif()
endfunction()
