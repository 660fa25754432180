# cmake -DPROGRAMS="a;b" -DREFUSED=REGEX -P loaded_libraries.cmake fails when
# the loader, starting any of the programs or modules, loads a library whose
# name matches REFUSED: such libraries are loaded when first used.
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE libraries RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "ldd can't list the libraries of ${program}")
  endif()
  string(REGEX MATCHALL "[^\n]*(${REFUSED})[^\n]*" refused "${libraries}")
  if(refused)
    message(FATAL_ERROR "${program} loads at its start: ${refused}")
  endif()
endforeach()
