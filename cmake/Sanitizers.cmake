# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build; any
# report stops the program, so a test that triggers one fails.
# SANITIZER_FLAGS holds the same flags for builds made by hand (the
# experiments).
option(ENABLE_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(SANITIZER_FLAGS "")
if(ENABLE_SANITIZERS)
  if(MSVC)
    set(SANITIZER_FLAGS /fsanitize=address)
  else()
    set(SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  endif()
  add_compile_options(${SANITIZER_FLAGS})
  add_link_options(${SANITIZER_FLAGS})
endif()
