# CPack's pre-build script: what Debian's policy asks of a package's files,
# done on the staged tree of the DEB generator only (the tarballs and
# `make install` keep their pages as they are): the manual pages and the
# Debian changelog compressed with gzip -9n (no name or time in the
# header, so a rebuild gives the same bytes), the programs without their
# .comment section (CPack has stripped them), and lintian's overrides of
# the tags that do not apply.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
find_program(GZIP gzip REQUIRED)
file(GLOB pages "${root}/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(changelog "${root}/${NATAL_DOCDIR}/changelog.Debian")
configure_file("${NATAL_DEB_CHANGELOG}" "${changelog}" @ONLY)
execute_process(COMMAND ${GZIP} -9nf "${changelog}" COMMAND_ERROR_IS_FATAL ANY)
find_program(STRIP_PROGRAM NAMES strip REQUIRED)
file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${STRIP_PROGRAM} --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Not file(INSTALL): CPack's DESTDIR would be put before the path.
configure_file("${NATAL_DEB_OVERRIDES}" "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}" COPYONLY)
