# What an install adds to the programs and libraries (whose rules sit with
# their targets): the manual pages, the bash completion, and the Debian
# package made from the same install.

set(wmx_programs mxdimport mxdgen)
if(TARGET mxdinfo)
  list(APPEND wmx_programs mxdinfo)
endif()

foreach(program IN LISTS wmx_programs)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # bash-completion loads completions/<command> on first use; one script
  # serves all the programs.
  install(FILES ${PROJECT_SOURCE_DIR}/completion/mxd.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velder)
set(CPACK_PACKAGE_CONTACT "velder maintainers <velder@example.org>" CACHE STRING "Maintainer named in the package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "WinMAX drawing import plug-in and converters")
# The summary above is the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The import plug-in for WinMAX drawing files (*.mxd) with its host programs:
mxdimport converts drawings, one at a time or whole folders, to JSON, SVG,
DXF, PDF, PNG and a self-contained HTML viewer; mxdinfo shows what is inside
a file and where a broken one breaks; mxdgen writes sample and synthetic
drawings.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# PDF and PNG texts are set in DejaVu Sans, found by name at run time, which
# no library scan can see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# libwmxhost.so is the package's own, in lib/velder/, and no shlibs file names it:
# the scan must look for it there, in the staged install under the package's
# prefix, /usr (it runs in the staging folder, so the path is relative;
# /usr/lib would be the system's).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${WMX_INSTALL_LIBDIR})
set(CPACK_WMX_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_compress_man.cmake)
# `make package_source` (which include(CPack) adds): the sources as git
# keeps them, without build folders and installed npm packages.
set(CPACK_SOURCE_GENERATOR TGZ)
# Written into a quoted string of the configuration, so each backslash twice.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/" "/node_modules/" "\\\\.swp$")
include(CPack)
