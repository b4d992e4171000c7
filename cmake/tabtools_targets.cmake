# Helpers for the project's own targets, one per kind: libraries, programs,
# tests (tests/CMakeLists.txt), fuzz targets (fuzz/CMakeLists.txt) and
# benchmarks (bench/CMakeLists.txt).

# Warnings are set per target so that consumers of the library never inherit them.
function(tabtools_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TABTOOLS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tabtools_library(name SOURCES ... [PUBLIC libs ...] [PRIVATE libs ...]):
# a static library of the project, its headers reached from the source root.
function(tabtools_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  target_compile_features(${name} PUBLIC cxx_std_17)
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  tabtools_warnings(${name})
endfunction()

# tabtools_program(name SOURCES ... [LIBS ...]): the module name_module of
# the sources, which tests, benchmarks and fuzz targets link, and the
# program built from main.cpp on it.
function(tabtools_program name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  tabtools_library(${name}_module SOURCES ${arg_SOURCES} PUBLIC ${arg_LIBS})
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_module)
  # Release programs link the C++ runtime in: a run starts some 0.25 ms
  # sooner, without relocating the shared library, and keeps about 1 MB
  # less resident. Debug builds keep it shared, where valgrind can release
  # the runtime's own pool at exit and sanitizers bring their own.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${name} PRIVATE $<$<CONFIG:Release>:-static-libstdc++ -static-libgcc>)
  endif()
  tabtools_warnings(${name})
endfunction()
