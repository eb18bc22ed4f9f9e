# What `cmake --install` puts where. The Debian package is made from these
# rules by debhelper (debian/); CPack makes the Windows zip of Kelvara.exe.

include(GNUInstallDirs)

if(WIN32)
  # Kelvara.exe needs no DLL beside it. The zip holds it, the licence, and
  # the README with the pages it links to, so that every link in the zip
  # leads to a file in it.
  install(TARGETS Kelvara RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md")
  install(FILES bench/README.md DESTINATION bench)
  set(CPACK_PACKAGE_NAME Kelvara)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME Kelvara-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  # In the build folder, wherever cpack is run from.
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
  include(CPack)
  return()
endif()

install(TARGETS kelvara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

# The systemd user units and the XDG autostart entry name the installed
# tool, so they are made at install time, when the prefix is known.
install(CODE "
  set(KELVARA_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(KELVARA_STAGE_DIR \"${CMAKE_CURRENT_BINARY_DIR}/session\")
  set(KELVARA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(KELVARA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
")
install(SCRIPT cmake/InstallSession.cmake)
