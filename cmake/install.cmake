# What an install adds to the programs and libraries (whose rules sit with
# their targets): the manual pages, the bash completion, and the Debian
# package made from the same install.

set(wmx_programs mxdimport mxdgen)
if(TARGET mxdcat)
  list(APPEND wmx_programs mxdcat)
endif()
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

# The file manager's view of a drawing: its type, the thumbnailer that
# draws its icon, and the entry that opens it in the HTML viewer.
install(FILES ${PROJECT_SOURCE_DIR}/share/mime/packages/velder.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/share/thumbnailers/velder.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${PROJECT_SOURCE_DIR}/share/applications/velder-view.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Beside mxdimport, which it runs from there.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/velder-view/velder-view DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/velder-view.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velder)
set(CPACK_PACKAGE_CONTACT "velder maintainers <velder@example.org>" CACHE STRING "Maintainer named in the package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "WinMAX drawing import plug-in and converters")
# The summary above is the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The import plug-in for WinMAX drawing files (*.mxd) with its host programs:
mxdimport converts drawings, one at a time or whole folders, to JSON, SVG,
DXF, PDF, PNG and a self-contained HTML viewer; mxdinfo shows what is inside
a file and where a broken one breaks; mxdcat keeps a catalogue of an
archive's drawings in SQLite, finds drawings by text, hole, size or layer,
and writes a catalogue page; mxdgen writes sample and synthetic drawings.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# PDF and PNG texts are set in DejaVu Sans, found by name at run time, which
# no library scan can see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# velder-view opens its page with xdg-open; the converters run without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# libwmxhost.so is the package's own, in lib/velder/, and no shlibs file names it:
# the scan must look for it there, in the staged install under the package's
# prefix, /usr (it runs in the staging folder, so the path is relative;
# /usr/lib would be the system's).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${WMX_INSTALL_LIBDIR})
# A Debian revision makes the package non-native, which is what names its
# changelog changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(wmx_deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/deb/changelog.in wmx_changelog_top LIMIT_COUNT 1)
string(REGEX MATCH "^velder \\(([^)]*)\\) " wmx_changelog_top "${wmx_changelog_top}")
if(NOT CMAKE_MATCH_1 STREQUAL wmx_deb_version)
  message(FATAL_ERROR "The latest entry of cmake/deb/changelog.in is for '${CMAKE_MATCH_1}', "
                      "not for the package's version, ${wmx_deb_version}: add one")
endif()

# Lintian's findings that stay, each with the reason it is not fixed; the
# package test fails on any other error or warning, and on an override that
# no longer matches.
set(wmx_lintian_overrides [=[
# CPack's DEB generator adds an ldconfig call to postinst and postrm for any
# library under /usr/lib, a private folder such as /usr/lib/velder included,
# and has no setting to leave it out; the call finds nothing to cache there.
velder: maintscript-calls-ldconfig [postinst]
velder: maintscript-calls-ldconfig [postrm]
# The package is not uploaded to Debian, so there is no bug asking for it
# for its first changelog entry to close.
velder: initial-upload-closes-no-bugs [usr/share/doc/velder/changelog.Debian.gz:1]
]=])

# What Debian asks of every package besides the install: the copyright, the
# changelog and lintian's overrides, added to the staged install by
# cmake/deb_stage.cmake.
set(wmx_deb_files ${PROJECT_BINARY_DIR}/deb)
configure_file(${PROJECT_SOURCE_DIR}/cmake/deb/copyright.in ${wmx_deb_files}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/deb/changelog.in ${wmx_deb_files}/changelog.Debian @ONLY)
file(CONFIGURE OUTPUT ${wmx_deb_files}/lintian/${CPACK_PACKAGE_NAME} CONTENT "${wmx_lintian_overrides}" @ONLY)
set(CPACK_WMX_DEB_FILES ${wmx_deb_files})
set(CPACK_WMX_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_stage.cmake)
# `make package_source` (which include(CPack) adds): the sources as git
# keeps them, without build folders and installed npm packages.
set(CPACK_SOURCE_GENERATOR TGZ)
# Written into a quoted string of the configuration, so each backslash twice.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/" "/node_modules/" "\\\\.swp$")
include(CPack)
