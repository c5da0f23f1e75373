# Run by cpack on the staged install before it packs it: Debian keeps
# manual pages and the changelog gzipped, without a name or time stamp so
# that the package is the same on every build, and wants the copyright, the
# changelog and lintian's overrides in its own places.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
# Where Debian looks for them, whatever CMAKE_INSTALL_DATADIR says.
set(docdir "share/doc/${CPACK_PACKAGE_NAME}")

set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# COPY, not INSTALL, which would put the staging folder under DESTDIR again.
file(COPY "${CPACK_WMX_DEB_FILES}/copyright" "${CPACK_WMX_DEB_FILES}/changelog.Debian"
     DESTINATION "${staged}/${docdir}" FILE_PERMISSIONS ${mode} DIRECTORY_PERMISSIONS ${folder_mode})
file(COPY "${CPACK_WMX_DEB_FILES}/lintian/${CPACK_PACKAGE_NAME}" DESTINATION "${staged}/share/lintian/overrides"
     FILE_PERMISSIONS ${mode} DIRECTORY_PERMISSIONS ${folder_mode})

file(GLOB pages "${staged}/${CPACK_WMX_MANDIR}/man*/*.[1-9]")
foreach(file IN LISTS pages ITEMS "${staged}/${docdir}/changelog.Debian")
  execute_process(COMMAND gzip -9 -n -f "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
