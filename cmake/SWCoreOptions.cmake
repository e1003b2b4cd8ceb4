include(GNUInstallDirs)

# Compiler settings shared by the library, its tests, benchmarks and tools.
# Results must not depend on the worker count or on the optimiser's taste for
# fused multiply-adds, so contraction is off and fast-math is never used.

add_library(swcore_build_flags INTERFACE)
target_compile_features(swcore_build_flags INTERFACE cxx_std_20)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(swcore_build_flags INTERFACE -Wall -Wextra -ffp-contract=off)
  if(SWCORE_WARNINGS_AS_ERRORS)
    target_compile_options(swcore_build_flags INTERFACE -Werror)
  endif()
  if(SWCORE_SANITIZE_ADDRESS)
    target_compile_options(swcore_build_flags INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(swcore_build_flags INTERFACE -fsanitize=address,undefined)
  endif()
  if(SWCORE_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "SWCORE_BUILD_FUZZERS needs clang (libFuzzer): configure with CXX=clang++")
    endif()
    # Coverage instrumentation everywhere; only the fuzz targets link libFuzzer's main.
    target_compile_options(swcore_build_flags INTERFACE -fsanitize=fuzzer-no-link)
    target_link_options(swcore_build_flags INTERFACE -fsanitize=fuzzer-no-link)
  endif()
  if(SWCORE_SANITIZE_THREAD)
    target_compile_options(swcore_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(swcore_build_flags INTERFACE -fsanitize=thread)
  endif()
endif()

set(CMAKE_CXX_EXTENSIONS OFF)
