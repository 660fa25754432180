# ARFLOW_SANITIZE builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, stopping at the first report.
option(ARFLOW_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ARFLOW_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(arflow_options INTERFACE ${sanitize_flags})
  target_link_options(arflow_options INTERFACE ${sanitize_flags})
endif()
