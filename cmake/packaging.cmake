# Install rules and the Debian package.
#
# vekpack goes to bin/, the modules it heads self-extracting files with to
# share/vekpack/: vekpack finds them there as <its folder>/../share/vekpack,
# so the two folders keep this relation whatever the prefix. The modules are
# data to vekpack, not programs to run on their own, hence not in bin/.
include(GNUInstallDirs)

set(VEK_INSTALL_MODULE_DIR share/vekpack)

install(TARGETS vekpack RUNTIME DESTINATION bin)
install(TARGETS veksfx RUNTIME DESTINATION ${VEK_INSTALL_MODULE_DIR})
# The Windows modules, when the linux preset was given their build folders,
# under the names `--sfx win32` and `--sfx win64` look for.
if(VEK_WIN32_BUILD_DIR)
  install(FILES ${VEK_WIN32_BUILD_DIR}/apps/sfx-win32/veksfx.exe
          DESTINATION ${VEK_INSTALL_MODULE_DIR} RENAME veksfx-win32.exe)
endif()
if(VEK_WIN64_BUILD_DIR)
  install(FILES ${VEK_WIN64_BUILD_DIR}/apps/sfx-win32/veksfx.exe
          DESTINATION ${VEK_INSTALL_MODULE_DIR} RENAME veksfx-win64.exe)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/vekpack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/vekpack-completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vekpack)

# `cpack` (or the build target "package") makes vekpack_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vekpack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vekpack")
set(CPACK_PACKAGE_CONTACT "Vekpack developers <vekpack@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting Vek archives for Linux and Windows")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "vekpack makes, extracts, tests and lists Vek archives and makes self-extracting\n"
  "files from them: a module program followed by the archive, which extracts\n"
  "itself when run and follows the setup script stored in the archive comment.\n"
  "The package holds vekpack, the Linux module and, when built with them, the\n"
  "Windows modules, the manual page and the bash completion.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library dependencies as dpkg-shlibdeps finds them in the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
