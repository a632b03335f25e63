# One INTERFACE target carries the warning flags; every target links it
# PRIVATE. WARNINGS_AS_ERRORS adds -Werror (/WX).
option(WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(project_warnings INTERFACE)
if(MSVC)
  # /Zc:nrvo keeps the named return value built in the caller's storage, as
  # GCC and Clang do, so that the copy traces are the same everywhere.
  target_compile_options(project_warnings INTERFACE /W4 /permissive- /Zc:nrvo
    $<$<BOOL:${WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(project_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wold-style-cast -Wcast-align -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough $<$<BOOL:${WARNINGS_AS_ERRORS}>:-Werror>)
endif()
