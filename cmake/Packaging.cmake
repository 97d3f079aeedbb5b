# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local     installs the programs, desktop entry, icon, udev example
#   (cd build && cpack -G DEB)                    builds pelimorvant_<version>_<arch>.deb
#
# The package installs below /usr whatever CMAKE_INSTALL_PREFIX is; scripts/package configures the build
# with /usr as prefix too, so that the path of the udev example that the port doctor names is right.
include(GNUInstallDirs)

foreach(_peli_program pelimorvant-config pelimorvant-cli)
  if(TARGET ${_peli_program})
    install(TARGETS ${_peli_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endforeach()

set(_peli_linux ${PROJECT_SOURCE_DIR}/res/linux)
# PELI_UDEV_EXAMPLE_DIR and PELI_UDEV_RULES_NAME come from the top CMakeLists (the doctor names the path).

if(TARGET pelimorvant-config)
  install(FILES ${_peli_linux}/pelimorvant-config.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
  install(FILES ${_peli_linux}/pelimorvant-config.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT Runtime)
endif()
install(FILES ${_peli_linux}/60-pelimorvant-serial.rules
        DESTINATION ${PELI_UDEV_EXAMPLE_DIR} RENAME ${PELI_UDEV_RULES_NAME} COMPONENT Runtime)

# --- Debian package ------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelimorvant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pelimorvant")
set(CPACK_PACKAGE_CONTACT "Pelimorvant tool maintainers <tools@pelimorvant.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and live monitoring for the Pelimorvant 3D encoder interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds a Pelimorvant 3D on a serial port, shows the positions, reference marks and signal\n"
    "amplitudes of its three axes ten times a second, zeroes axes, and reads, edits, sends and\n"
    "saves its encoder settings. Includes pelimorvant-cli for scripts and backups, and its\n"
    "'doctor' command, which explains why a serial port will not open.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries (libqt6widgets6, libqt6gui6, libqt6core6, libstdc++6, libc6 ...) with their
# versions come from dpkg-shlibdeps (package dpkg-dev), read off the installed programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The icon theme the desktop entry's icon is installed into.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
