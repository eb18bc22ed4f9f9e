# What `cmake --install` puts where, and the packages that CPack makes of it:
# a Debian package of the Linux tool, a zip of Kelvara.exe.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME kelvara)
set(CPACK_PACKAGE_VENDOR "the Kelvara developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save, load, check and keep the screen's gamma ramp")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  # Kelvara.exe needs no DLL beside it: the zip holds it, the README and the licence.
  install(TARGETS Kelvara RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME Kelvara-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  include(CPack)
  return()
endif()

install(TARGETS kelvara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the tool looks for it: KELVARA_MODULE_FOLDER, from the bin folder.
install(TARGETS kelvara-dbus LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kelvara)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvara)

# The man page carries the version; Debian keeps man pages compressed.
configure_file(man/kelvara.1 ${CMAKE_CURRENT_BINARY_DIR}/man/kelvara.1 @ONLY)
set(KELVARA_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/man/kelvara.1.gz)
add_custom_command(OUTPUT ${KELVARA_MAN_PAGE}
  COMMAND gzip -9 -n -k -f ${CMAKE_CURRENT_BINARY_DIR}/man/kelvara.1
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/kelvara.1
  VERBATIM)
add_custom_target(kelvara_man_page ALL DEPENDS ${KELVARA_MAN_PAGE})
install(FILES ${KELVARA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The systemd user unit names the installed tool, so it is made at install
# time, when the prefix is known. systemctl --user finds a package's units in
# /usr/lib/systemd/user and /usr/local/lib/systemd/user, a user's own in
# ~/.local/share/systemd/user: under any other prefix they go to share.
install(CODE "
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(KELVARA_TOOL \"${CMAKE_INSTALL_BINDIR}/kelvara\")
  else()
    set(KELVARA_TOOL \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelvara\")
  endif()
  configure_file(\"${PROJECT_SOURCE_DIR}/scripts/kelvara-keep.service.in\"
                 \"${CMAKE_CURRENT_BINARY_DIR}/unit/kelvara-keep.service\" @ONLY)
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?$\")
    set(KELVARA_UNIT_FOLDER lib/systemd/user)
  else()
    set(KELVARA_UNIT_FOLDER share/systemd/user)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${KELVARA_UNIT_FOLDER}\" TYPE FILE
       FILES \"${CMAKE_CURRENT_BINARY_DIR}/unit/kelvara-keep.service\")
")

# The Debian package installs under /usr. Its library dependencies come from
# dpkg-shlibdeps (Debian: dpkg-dev); Little CMS is only recommended, as it is
# loaded for profiles alone. DESTDIR packaging, so that the unit's ExecStart
# names /usr/bin/kelvara and not the staging folder.
set(CPACK_GENERATOR DEB)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kelvara developers <kelvara@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded only by the runs that need them: profiles, Wayland compositors.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "liblcms2-2, libwayland-client0")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kelvara saves the screen's gamma ramp to a small dump file while it is right,
loads it back when something has spoilt it, loads the calibration curves of
ICC profiles and ArgyllCMS .cal files, checks the screen against a file and
keeps a ramp on the screen. X11 (RandR), wlroots compositors and Windows.")
include(CPack)
