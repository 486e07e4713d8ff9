# Install rules beyond the programs' own, and the Debian package that CPack makes of them:
#   cmake --build build && cd build && cpack -G DEB    ->  quendal_<version>_<arch>.deb
# scripts/package.sh does it from scratch with a Release build.

find_program(QUENDAL_GZIP gzip REQUIRED)

# Manual pages: the version is the project's; installed compressed, without a name or time
# stamp in the gzip header, so that the same sources give the same bytes.
string(REGEX REPLACE "^[a-z]+://[^/]*" "" QUENDAL_ENDPOINT_PATH "${QUENDAL_ENDPOINT_URL}")
set(QUENDAL_MAN_PAGES quendal quendal-cli quendal-device quendal-exporter quendal-trend)
set(quendal_man_outputs)
foreach(page IN LISTS QUENDAL_MAN_PAGES)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1.in)
  set(page_file ${PROJECT_BINARY_DIR}/man/${page}.1)
  configure_file(${source} ${page_file} @ONLY)
  add_custom_command(OUTPUT ${page_file}.gz
                     COMMAND ${QUENDAL_GZIP} -9 -n -c ${page_file} > ${page_file}.gz
                     DEPENDS ${page_file} ${source}
                     COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND quendal_man_outputs ${page_file}.gz)
  install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The Debian changelog of the package, compressed in the same way.
set(quendal_changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${quendal_changelog} COPYONLY)
add_custom_command(OUTPUT ${quendal_changelog}.gz
                   COMMAND ${QUENDAL_GZIP} -9 -n -c ${quendal_changelog} > ${quendal_changelog}.gz
                   DEPENDS ${quendal_changelog}
                   COMMENT "Compressing the changelog")
add_custom_target(quendal_docs ALL DEPENDS ${quendal_man_outputs} ${quendal_changelog}.gz)

set(quendal_docdir ${CMAKE_INSTALL_DATADIR}/doc/quendal)
install(FILES ${quendal_changelog}.gz DESTINATION ${quendal_docdir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${quendal_docdir})

# Bash completion, one file per program where bash-completion looks for it by the command's name.
foreach(program quendal quendal-cli quendal-device quendal-exporter quendal-trend)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# The exporter's systemd unit, where the package's units go. The package has no maintainer
# scripts, so nothing enables or starts it: the administrator does, once the settings are in.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quendal-exporter.service DESTINATION lib/systemd/system)

# The package.
set(QUENDAL_PACKAGE_MAINTAINER "Quendal maintainers <maintainers@quendal.example>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_PACKAGE_NAME quendal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quendal maintainers")
set(CPACK_PACKAGE_CONTACT "${QUENDAL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENDAL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies are those of the programs' shared libraries, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is the project's description; this is the text under it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quendal reads and writes the memory of remote automation devices through
their SOAP web service. It has a small dialog with a Boolean, an Integer
and a String field (quendal), a command-line tool that reads, writes and
watches any variable for scripts (quendal-cli), a live trend window of
named variables (quendal-trend), a Prometheus exporter of a plant's
devices and variables (quendal-exporter, with a systemd unit that is not
enabled), and a simulated device to try them on, with played faults and
latency (quendal-device).")
include(CPack)
