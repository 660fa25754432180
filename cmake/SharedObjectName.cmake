# arflow_shared_object_name(LIBRARY OUT_VAR) sets OUT_VAR to the shared
# object name (SONAME) of the library file, the name that dlopen finds at
# run time: arflow loads BioSig and libnetcdf by it when they are first used.
function(arflow_shared_object_name library out_var)
  execute_process(COMMAND objdump -p ${library} OUTPUT_VARIABLE headers RESULT_VARIABLE read)
  string(REGEX MATCH "SONAME +([^ \n]+)" soname "${headers}")
  if(NOT read EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "can't read the shared object name of ${library}")
  endif()
  set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
