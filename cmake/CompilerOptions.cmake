# Options every arflow target compiles with, carried by the interface target
# arflow_options.
add_library(arflow_options INTERFACE)
target_compile_features(arflow_options INTERFACE cxx_std_20)

# Arithmetic is part of the results: no contraction into fused multiply-adds,
# nothing that relaxes IEEE semantics, and no tuning to the build machine, so
# that every build gives the same bits.
target_compile_options(arflow_options INTERFACE
  -ffp-contract=off
  -fno-fast-math
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
)
foreach(flag IN ITEMS -ffast-math -Ofast -march=native -mtune=native -funsafe-math-optimizations)
  string(FIND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${CMAKE_BUILD_TYPE}}" "${flag}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "arflow must not be built with ${flag}: it changes the results")
  endif()
endforeach()
