# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local     installs the programs, desktop entry, icon, udev example,
#                                                 manual pages, bash completion, AppStream metainfo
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

# Manual pages, the changelog and the copyright, where Debian keeps them: the pages and the changelog
# compressed with gzip -9n (no name or time stamp in the archive, so a rebuild gives the same bytes).
# pelimorvant-cli's page and bash completion are written by the program itself (app/cli/CMakeLists.txt).
set(_peli_docs ${PROJECT_BINARY_DIR}/package-docs)
configure_file(${_peli_linux}/changelog.in ${_peli_docs}/changelog @ONLY)
set(_peli_gzipped ${_peli_docs}/changelog.gz)
set(_peli_gzip_commands COMMAND gzip -9n -c ${_peli_docs}/changelog > ${_peli_docs}/changelog.gz)
set(_peli_gzip_depends ${_peli_docs}/changelog)
if(TARGET pelimorvant-cli-docs)
  list(APPEND _peli_gzipped ${_peli_docs}/pelimorvant-cli.1.gz)
  list(APPEND _peli_gzip_commands
       COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/app/cli/pelimorvant-cli.1 > ${_peli_docs}/pelimorvant-cli.1.gz)
  list(APPEND _peli_gzip_depends pelimorvant-cli-docs ${PROJECT_BINARY_DIR}/app/cli/pelimorvant-cli.1)
  install(FILES ${PROJECT_BINARY_DIR}/app/cli/pelimorvant-cli.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pelimorvant-cli
          COMPONENT Runtime)
endif()
if(TARGET pelimorvant-config)
  list(APPEND _peli_gzipped ${_peli_docs}/pelimorvant-config.1.gz)
  list(APPEND _peli_gzip_commands
       COMMAND gzip -9n -c ${_peli_linux}/pelimorvant-config.1 > ${_peli_docs}/pelimorvant-config.1.gz)
  list(APPEND _peli_gzip_depends ${_peli_linux}/pelimorvant-config.1)
endif()
add_custom_command(OUTPUT ${_peli_gzipped} ${_peli_gzip_commands} DEPENDS ${_peli_gzip_depends} VERBATIM)
add_custom_target(peli-package-docs ALL DEPENDS ${_peli_gzipped})
foreach(_peli_file ${_peli_gzipped})
  if(_peli_file MATCHES "\\.1\\.gz$")
    install(FILES ${_peli_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  else()
    install(FILES ${_peli_file} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
  endif()
endforeach()
install(FILES ${_peli_linux}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

# The window program's description for software centres.
if(TARGET pelimorvant-config)
  configure_file(${_peli_linux}/invalid.pelimorvant.config.metainfo.xml.in
                 ${_peli_docs}/invalid.pelimorvant.config.metainfo.xml @ONLY)
  install(FILES ${_peli_docs}/invalid.pelimorvant.config.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Runtime)
endif()

# --- Debian package ------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelimorvant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pelimorvant")
set(CPACK_PACKAGE_CONTACT "Pelimorvant tool maintainers <tools@pelimorvant.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and live monitoring for the Pelimorvant 3D encoder interface")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Finds a Pelimorvant 3D on a serial port, shows the positions, reference marks\n"
    "and signal amplitudes of its three axes ten times a second, zeroes axes, and\n"
    "reads, edits, sends and saves its encoder settings. Includes pelimorvant-cli\n"
    "for scripts and backups, and its 'doctor' command, which explains why a\n"
    "serial port will not open.")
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
