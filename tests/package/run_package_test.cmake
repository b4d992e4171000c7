# Installs the build tree into a fresh prefix under WORK_DIR, checks what was
# installed, then builds and runs the consumer project against it, once
# through find_package and once through pkg-config, with the headers
# included both as "store/database.h" and as <tabtools/store/database.h>,
# and builds the examples' CMake project with the installed programs.
# Run with cmake -P; every -D variable below is required.
#   BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR MAKE_PROGRAM CXX_COMPILER
#   CXX_FLAGS LINKER_FLAGS BUILD_TYPE VERSION LIBDIR INCLUDEDIR BINDIR MANDIR
#   PKG_CONFIG (empty when there is none)
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK_DIR}/prefix)

function(run)
  message(STATUS "$ ${ARGN}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

function(expect_files dir)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${prefix}/${dir}/${file})
      message(FATAL_ERROR "not installed: ${dir}/${file}")
    endif()
  endforeach()
endfunction()

# Extra arguments go to the configure step.
function(configure_and_build source binary)
  run(${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    ${ARGN})
  run(${CMAKE_COMMAND} --build ${binary})
  file(STRINGS ${binary}/CMakeCache.txt found REGEX "^tabtools_DIR:")
  if(NOT found STREQUAL "tabtools_DIR:PATH=${prefix}/${LIBDIR}/cmake/tabtools")
    message(FATAL_ERROR "found another tabtools: ${found}")
  endif()
endfunction()

function(check_layout)
  expect_files(${BINDIR} tabconv tabpack tabpeek tabdump tabdiff)
  expect_files(${LIBDIR}/cmake/tabtools
    tabtoolsConfig.cmake tabtoolsConfigVersion.cmake tabtoolsTargets.cmake)
  expect_files(${LIBDIR}/pkgconfig tabtools.pc)
  expect_files(${MANDIR} man1/tabconv.1 man1/tabpack.1 man1/tabpeek.1 man1/tabdump.1 man1/tabdiff.1
    man5/tabtools.5)
  # Exactly the public headers: nothing internal may leak into the package.
  file(GLOB_RECURSE headers RELATIVE ${prefix}/${INCLUDEDIR} ${prefix}/${INCLUDEDIR}/*)
  list(SORT headers)
  set(public tabtools/common/archive_format.h tabtools/common/little_endian.h
    tabtools/common/store_limits.h tabtools/common/table_format.h tabtools/store/database.h
    tabtools/store/dbdata.h tabtools/store/dbobject.h tabtools/store/dbtag.h
    tabtools/store/types.h)
  if(NOT headers STREQUAL public)
    message(FATAL_ERROR "installed headers: ${headers}\nexpected: ${public}")
  endif()
endfunction()

function(check_pkg_config)
  if(NOT PKG_CONFIG)
    message(FATAL_ERROR "pkg-config was not found: install pkgconf")
  endif()
  set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${env} ${PKG_CONFIG} --modversion tabtools
    OUTPUT_VARIABLE modversion OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT modversion STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config gives version '${modversion}', expected ${VERSION}")
  endif()
  execute_process(COMMAND ${env} ${PKG_CONFIG} --cflags --libs tabtools
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(compile UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
  set(program ${WORK_DIR}/pkg-config-consumer)
  run(${CXX_COMPILER} ${compile} -o ${program} ${SOURCE_DIR}/tests/package/consumer.cpp
    -I${prefix}/${INCLUDEDIR} ${SOURCE_DIR}/tests/package/prefixed_include.cpp ${flags})
  run(${program} ${WORK_DIR})
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(config)
if(BUILD_TYPE)
  set(config --config ${BUILD_TYPE})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config})
check_layout()

# The same compiler and flags as the tree under test, so that a sanitized
# library links into a sanitized consumer.
configure_and_build(${SOURCE_DIR}/tests/package ${WORK_DIR}/consumer
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
  -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DTABTOOLS_INCLUDE_ROOT=${prefix}/${INCLUDEDIR})
run(${WORK_DIR}/consumer/consumer ${WORK_DIR})
check_pkg_config()

configure_and_build(${SOURCE_DIR}/examples/cmake ${WORK_DIR}/examples)
if(NOT EXISTS ${WORK_DIR}/examples/examples.dba)
  message(FATAL_ERROR "the examples' CMake project made no archive")
endif()
run(${CMAKE_COMMAND} --build ${WORK_DIR}/examples --target list)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/examples --target dump)

# Only a passing run is cleaned up, so that a failure can be looked at.
file(REMOVE_RECURSE ${WORK_DIR})
