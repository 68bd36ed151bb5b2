# Compiler and linker settings that every target shares.

option(KV_TESTS "Build the tests" ON)
option(KV_BENCHMARKS "Build the benchmarks" OFF)
option(KV_FUZZ "Instrument for libFuzzer" OFF)
set(KV_SANITIZE "" CACHE STRING "Sanitizers, as -fsanitize takes them")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  # Relative paths let several checkouts share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${KV_CCACHE})
endif()

add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wshadow;-Werror;-Wno-missing-field-initializers>"
  # The same floating-point results on both targets.
  "$<$<COMPILE_LANGUAGE:CXX>:-msse2;-mfpmath=sse;-ffp-contract=off>")

if(WIN32)
  # A 32-bit Windows caller aligns the stack to 4 bytes only, and the heap aligns its blocks to 8.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-mstackrealign;-faligned-new=8>")
  add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)
  add_link_options(-static)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()

if(KV_SANITIZE)
  # Host records are packed to 2 bytes, so their fields are misaligned by design.
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fsanitize=${KV_SANITIZE} -fno-sanitize=alignment
                      -fno-sanitize-recover=all)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${KV_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The host calls every routine through one pointer type.
    add_compile_options(-fno-sanitize=function)
  else()
    add_link_options(-fuse-ld=gold)
  endif()
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12's stable sort calls get_temporary_buffer, which it deprecates itself from C++17 on.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-declarations>")
endif()

if(KV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
