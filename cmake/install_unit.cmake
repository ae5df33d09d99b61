# Run by `cmake --install` for each systemd unit (natal_systemd_units): the
# unit's template with @bindir@ set to the installed programs' directory.
# The prefix is the real one also when CPack installs (CPACK_SET_DESTDIR),
# so a package's unit names /usr/bin.
get_filename_component(unit "${NATAL_UNIT_TEMPLATE}" NAME_WLE)
if(IS_ABSOLUTE "${NATAL_BINDIR}")
  set(bindir "${NATAL_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${NATAL_BINDIR}")
endif()
# One folder per prefix: installs to two prefixes may run at once.
string(MD5 key "${bindir}")
set(made "${NATAL_UNIT_WORK}/${key}/${unit}")
configure_file("${NATAL_UNIT_TEMPLATE}" "${made}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE FILES "${made}")
