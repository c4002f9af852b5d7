# The fuzzers of the archive readers, of the received-message reader and of the media-list
# readers (binary and XML, as a client's bytes reach the server). libFuzzer and
# g++'s sanitizer runtimes do not mix, so with QM_FUZZ on they come from a second build
# of this tree with clang (QM_FUZZ_TARGETS), which builds only them; CTest runs each for
# a few seconds on its saved corpus, writing what it finds into the build tree.
# (The object-reader fuzzer, core_fuzz, has a small project of its own under core/.)

set(QM_FUZZERS
    archive_fuzz framework/streams/tests/fuzz qm_framework
    message_fuzz remote/tests/fuzz qm_remote
    xmlarchive_fuzz framework/streams/tests/fuzz/xml qm_framework
    medialist_binary_fuzz media/model/tests/fuzz/binary qm_model
    medialist_xml_fuzz media/model/tests/fuzz/xml qm_model)

if(QM_FUZZ_TARGETS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the fuzzers need clang")
  endif()
  while(QM_FUZZERS)
    list(POP_FRONT QM_FUZZERS name dir library)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/${dir}/${name}.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${library})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endwhile()
elseif(QM_FUZZ)
  include(ExternalProject)
  find_program(QM_CLANG clang REQUIRED)
  find_program(QM_CLANGXX clang++ REQUIRED)
  set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzzers)
  set(fuzz_targets)
  set(entries ${QM_FUZZERS})
  while(entries)
    list(POP_FRONT entries name dir library)
    list(APPEND fuzz_targets --target ${name})
  endwhile()
  ExternalProject_Add(qm_fuzzers
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${fuzz_dir}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_C_COMPILER=${QM_CLANG} -DCMAKE_CXX_COMPILER=${QM_CLANGXX} -DQM_FUZZ_TARGETS=ON
               -DQM_BENCHMARKS=OFF -DQM_SANITIZER=address -DCMAKE_BUILD_TYPE=Debug
               "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1"
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_dir} ${fuzz_targets}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  while(QM_FUZZERS)
    list(POP_FRONT QM_FUZZERS name dir library)
    file(MAKE_DIRECTORY ${fuzz_dir}/found/${name})
    add_test(NAME ${name}
      COMMAND ${fuzz_dir}/${name} -max_total_time=5 -max_len=512 ${fuzz_dir}/found/${name}
              ${PROJECT_SOURCE_DIR}/${dir}/corpus)
    set_tests_properties(${name} PROPERTIES LABELS "${name};fuzz")
  endwhile()
endif()
