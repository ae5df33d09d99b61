# The packages: `make deb` builds a Debian package with CPack's DEB
# generator; `make dist` (tools/dist.sh) the source and binary tarballs.

# The package's version is the door's, as `Natal-K --version` says it.
file(STRINGS ${PROJECT_SOURCE_DIR}/common/product.h door_version_line
     REGEX "kDoorVersion = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" NATAL_VERSION "${door_version_line}")
if(NOT NATAL_VERSION)
  message(FATAL_ERROR "no kDoorVersion in common/product.h")
endif()

set(NATAL_MAINTAINER "Natal-K maintainers <maintainers@natal-k.example>"
    CACHE STRING "The Maintainer of the Debian package: Name <address>")

# What a package holds beside the programs and their pages: the README (the
# hosts' recipes), the copyright, and as examples the sample board and the
# Synchronet installer's file.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/board DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/tools/synchronet/install-xtrn.ini
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/synchronet)
install(FILES ${PROJECT_SOURCE_DIR}/tools/deb/copyright ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME natal)
set(CPACK_PACKAGE_VERSION ${NATAL_VERSION})
set(CPACK_PACKAGE_VENDOR "Natal-K")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "birthday door for QuickBBS and Linux BBS hosts")
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
# The unit's ExecStart is written with the real prefix (cmake/install_unit.cmake).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NATAL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary is the first line of Description; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Natal-K (Wickwell) greets the callers of a bulletin board whose birthday
is today, asks a new caller for a birth date once and logs each visit.
It reads QuickBBS's files, DORINFO and DOOR32.SYS drop files, and serves
a caller on a serial line, a telnet or raw socket, or standard I/O.
.
Natal-E is the sysop's full-screen editor of the birthday file, and
natal-host a small telnet host that runs the door for callers, with a
hardened systemd unit.")
# The pages compressed, the Debian changelog, lintian's overrides: what
# Debian asks of a package's files, done on CPack's staged tree.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_tree.cmake)
set(NATAL_DEB_CHANGELOG ${PROJECT_SOURCE_DIR}/tools/deb/changelog)
set(NATAL_DEB_OVERRIDES ${PROJECT_SOURCE_DIR}/tools/deb/lintian-overrides)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackNatal.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT
     "set(NATAL_DEB_CHANGELOG \"@NATAL_DEB_CHANGELOG@\")\nset(NATAL_DEB_OVERRIDES \"@NATAL_DEB_OVERRIDES@\")\nset(NATAL_DOCDIR \"@CMAKE_INSTALL_DOCDIR@\")\n" @ONLY)
include(CPack)
