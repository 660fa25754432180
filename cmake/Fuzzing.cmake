# ARFLOW_FUZZ builds the libraries for the fuzz targets in tests/fuzz: clang
# only, with coverage for libFuzzer and both sanitizers, stopping at the first
# report. The window, the command line, the tests and the benchmarks are left out.
option(ARFLOW_FUZZ "Build the fuzz targets (clang, libFuzzer)" OFF)
if(ARFLOW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(arflow_options INTERFACE ${fuzz_flags})
  target_link_options(arflow_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(arflow_options INTERFACE ARFLOW_SAMPLE_PIECE_BYTES=7)
endif()
