# One INTERFACE target carries the warning flags; every target links it PRIVATE.
# PROJECT_WARNING_FLAGS holds the same flags for builds made by hand (the
# experiments), and WARNINGS_AS_ERRORS adds -Werror to both.
option(WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(project_warnings INTERFACE)

if(MSVC)
  # /Zc:nrvo keeps the named return value built in the caller's storage, as
  # GCC and Clang do, so that the copy traces are the same everywhere.
  set(PROJECT_WARNING_FLAGS /W4 /permissive- /Zc:nrvo)
  if(WARNINGS_AS_ERRORS)
    list(APPEND PROJECT_WARNING_FLAGS /WX)
  endif()
else()
  set(PROJECT_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wold-style-cast -Wcast-align -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(WARNINGS_AS_ERRORS)
    list(APPEND PROJECT_WARNING_FLAGS -Werror)
  endif()
endif()
target_compile_options(project_warnings INTERFACE ${PROJECT_WARNING_FLAGS})
