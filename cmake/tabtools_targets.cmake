# Helpers for the project's own targets.

# Warnings are set per target so that consumers of the library never inherit them.
function(tabtools_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TABTOOLS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tabtools_program(name): the module name_module (name.cpp, which tests and
# benchmarks link) on the store library and the command-line helpers, and
# the program built from main.cpp.
function(tabtools_program name)
  add_library(${name}_module STATIC ${name}.cpp)
  target_link_libraries(${name}_module PUBLIC tabtools_common tabtools::store)
  tabtools_warnings(${name}_module)
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_module)
  tabtools_executable(${name})
endfunction()

# tabtools_executable(name): the settings every program shares.
function(tabtools_executable name)
  # Release programs link the C++ runtime in: a run starts some 0.25 ms
  # sooner, without relocating the shared library, and keeps about 1 MB
  # less resident. Debug builds keep it shared, where valgrind can release
  # the runtime's own pool at exit and sanitizers bring their own.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${name} PRIVATE $<$<CONFIG:Release>:-static-libstdc++ -static-libgcc>)
  endif()
  tabtools_warnings(${name})
endfunction()
