# add_demo_program(<name> CLASSES <sources>...)
#
# The usual shape of a program: its classes (each a header in include/ and a
# source in src/) form the static library <name>_lib, which both the program
# <name>, built from main.cpp, and its unit tests link. The program is
# installed in bin/.
function(add_demo_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "CLASSES")
  add_library(${name}_lib STATIC ${arg_CLASSES})
  target_include_directories(${name}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name}_lib PRIVATE project_warnings)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib project_warnings)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
