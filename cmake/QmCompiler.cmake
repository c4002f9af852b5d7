# Compiler settings shared by every target.

find_program(QM_CCACHE ccache)
if(QM_CCACHE)
  # A base dir and no directory hashing let a fresh clone in another folder reuse the cache.
  set(QM_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QM_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QM_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QM_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)
if(QM_WERROR)
  add_compile_options(-Werror)
endif()

if(QM_SANITIZER STREQUAL "address")
  # The dynamic-type (vptr) check alone makes every compile about a third
  # slower; the other undefined-behaviour checks stay.
  set(QM_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
                         -fno-omit-frame-pointer)
elseif(QM_SANITIZER STREQUAL "thread")
  set(QM_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QM_SANITIZER STREQUAL "none")
  message(FATAL_ERROR "QM_SANITIZER must be address, thread or none")
endif()
if(QM_SANITIZER_FLAGS)
  add_compile_options(${QM_SANITIZER_FLAGS})
  add_link_options(${QM_SANITIZER_FLAGS})
endif()
# ThreadSanitizer is too slow unoptimised. The address build keeps the build
# type's level: at -O1 its tests compile about a quarter slower, and they are
# most of the build.
if(QM_SANITIZER STREQUAL "thread")
  add_compile_options(-O1)
endif()
