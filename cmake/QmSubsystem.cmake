# qm_library(NAME [DIRS dir...] [EXCLUDE regex...] [DEPENDS targets...])
#   The library target qm_NAME from every .cpp below the given folders (default:
#   the current one) except tests/ and what the EXCLUDE patterns match.
#   Without sources it is a header-only target.
#
# qm_tests(LABEL [DIR dir | DIRS dir...] [LINK targets...])
#   DIR/tests/*.cpp of every given folder (default: the current one; without
#   *_bench.cpp; sub-folders of tests/ hold fixtures that the subsystem builds
#   itself) become the one GoogleTest binary LABEL_tests, registered with CTest
#   under LABEL; DIR/tests/*_bench.cpp become the benchmark binary LABEL_bench,
#   which the tests do not run. With EACH_CASE_ALONE every test case runs in a process
#   of its own (for tests of process-wide objects that never start over).
#
# qm_subsystem(NAME [LABEL label] [DEPENDS targets...] [TEST_DEPENDS targets...])
#   Both for a plain subsystem folder.

function(qm_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPENDS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/tests/")
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()

  if(sources)
    add_library(qm_${name} STATIC ${sources})
    target_include_directories(qm_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(qm_${name} PUBLIC ${ARG_DEPENDS} Threads::Threads)
  else()
    add_library(qm_${name} INTERFACE)
    target_include_directories(qm_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(qm_${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# qm_batched_sources(NAME SOURCES OUT)
#   Sources in batches of QM_TEST_BATCH_SIZE: each batch file includes its
#   sources, so GoogleTest's and the project's headers are parsed once a batch
#   instead of once a file, which is most of a test file's compile time. Batch
#   files include by the path below the source root, found through its include
#   folder: __FILE__ reads as when the file is compiled alone, and a clone in
#   another folder reuses the ccache entries. Sources that clash in one
#   translation unit fail to compile.
function(qm_batched_sources name sources out)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
  set(batched)
  set(content "")
  set(filled 0)
  set(index 0)
  list(LENGTH sources remaining)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR filled "${filled} + 1")
    math(EXPR remaining "${remaining} - 1")
    if(filled EQUAL QM_TEST_BATCH_SIZE OR remaining EQUAL 0)
      set(batch ${dir}/batch${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
      list(APPEND batched ${batch})
      set(content "")
      set(filled 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${batched} PARENT_SCOPE)
endfunction()

# Test and benchmark programs are linked at a fixed address: a position-independent
# program of this size spends half its start relocating itself, and the tests start
# one process per case. The deliverable programs stay position-independent.
function(qm_fixed_address_executable target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

function(qm_tests label)
  cmake_parse_arguments(ARG "EACH_CASE_ALONE" "DIR" "DIRS;LINK" ${ARGN})
  set(dirs ${ARG_DIR} ${ARG_DIRS})
  if(NOT dirs)
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(test_sources)
  foreach(dir ${dirs})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    list(APPEND test_sources ${found})
  endforeach()
  set(bench_sources ${test_sources})
  list(FILTER test_sources EXCLUDE REGEX "_bench\\.cpp$")
  list(FILTER bench_sources INCLUDE REGEX "_bench\\.cpp$")

  if(test_sources)
    qm_batched_sources(${label}_tests "${test_sources}" batched)
    add_executable(${label}_tests ${batched})
    qm_fixed_address_executable(${label}_tests)
    target_include_directories(${label}_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${label}_tests PRIVATE ${ARG_LINK} GTest::gtest_main GTest::gmock)
    # A file's test in a named namespace may use its fixture from an anonymous one; GCC
    # warns about that only once the file is included into a batch.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${label}_tests PRIVATE -Wno-subobject-linkage)
    endif()
    if(ARG_EACH_CASE_ALONE)
      include(GoogleTest)
      gtest_discover_tests(${label}_tests PROPERTIES LABELS ${label} TIMEOUT 900 DISCOVERY_TIMEOUT 60)
    else()
      add_test(NAME ${label} COMMAND ${label}_tests)
      set_tests_properties(${label} PROPERTIES LABELS ${label} TIMEOUT 900)
    endif()
  endif()
  if(bench_sources AND QM_BENCHMARKS)
    qm_batched_sources(${label}_bench "${bench_sources}" bench_batched)
    add_executable(${label}_bench ${bench_batched})
    qm_fixed_address_executable(${label}_bench)
    target_include_directories(${label}_bench PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${label}_bench PRIVATE ${ARG_LINK} benchmark::benchmark_main)
  endif()
endfunction()

function(qm_subsystem name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPENDS;TEST_DEPENDS;EXCLUDE" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${name})
  endif()
  qm_library(${name} DEPENDS ${ARG_DEPENDS} EXCLUDE ${ARG_EXCLUDE})
  qm_tests(${ARG_LABEL} LINK qm_${name} ${ARG_TEST_DEPENDS})
endfunction()
