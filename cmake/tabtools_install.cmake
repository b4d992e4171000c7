# Install rules: the five programs, the store library with its public
# headers, a CMake package (find_package(tabtools) gives tabtools::store and
# the programs as tabtools::tabconv, tabtools::tabpack, tabtools::tabpeek,
# tabtools::tabdump, tabtools::tabdiff),
# a pkg-config file and the man pages.
include(CMakePackageConfigHelpers)

set(TABTOOLS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tabtools)

install(TARGETS store tabconv tabpack tabpeek tabdump tabdiff
  EXPORT tabtoolsTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The public surface, by name: entry_order.h and the rest of common/ stay
# internal. database.h reaches the file formats' headers as ../common/.
install(FILES
    store/types.h store/dbtag.h store/dbdata.h store/dbobject.h store/database.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tabtools/store)
install(FILES
    common/archive_format.h common/little_endian.h common/store_limits.h common/table_format.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tabtools/common)

install(EXPORT tabtoolsTargets
  NAMESPACE tabtools::
  DESTINATION ${TABTOOLS_CMAKE_DIR})

configure_package_config_file(cmake/tabtoolsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tabtoolsConfig.cmake
  INSTALL_DESTINATION ${TABTOOLS_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tabtoolsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/tabtoolsConfig.cmake
    ${PROJECT_BINARY_DIR}/tabtoolsConfigVersion.cmake
  DESTINATION ${TABTOOLS_CMAKE_DIR})

# The .pc file finds its prefix from its own place, so an installed tree
# still works when moved or installed with --prefix; absolute directories
# are taken as they are.
function(tabtools_pc_dir variable dir)
  if(IS_ABSOLUTE "${dir}")
    set(${variable} "${dir}" PARENT_SCOPE)
  else()
    set(${variable} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TABTOOLS_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH TABTOOLS_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" TABTOOLS_PC_UP "${TABTOOLS_PC_UP}")
  set(TABTOOLS_PC_PREFIX "\${pcfiledir}/${TABTOOLS_PC_UP}")
endif()
tabtools_pc_dir(TABTOOLS_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
tabtools_pc_dir(TABTOOLS_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
get_target_property(TABTOOLS_PC_LIBNAME store OUTPUT_NAME)
configure_file(cmake/tabtools.pc.in ${PROJECT_BINARY_DIR}/tabtools.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tabtools.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES man/tabconv.1 man/tabpack.1 man/tabpeek.1 man/tabdump.1 man/tabdiff.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/tabtools.5
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
