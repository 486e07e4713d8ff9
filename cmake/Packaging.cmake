# Install rules beyond the programs' own: the manual pages and the bash completions.

find_program(QUENDAL_GZIP gzip REQUIRED)

# Manual pages: the version is the project's; installed compressed, without a name or time
# stamp in the gzip header, so that the same sources give the same bytes.
string(REGEX REPLACE "^[a-z]+://[^/]*" "" QUENDAL_ENDPOINT_PATH "${QUENDAL_ENDPOINT_URL}")
set(QUENDAL_MAN_PAGES quendal quendal-cli quendal-device)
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

add_custom_target(quendal_docs ALL DEPENDS ${quendal_man_outputs})

# Bash completion, one file per program where bash-completion looks for it by the command's name.
foreach(program quendal quendal-cli quendal-device)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
