# The Debian package: `cpack -G DEB` in a build tree (scripts/package does it)
# turns what `cmake --install` puts under /usr into rodent_<version>_<arch>.deb.
# Its dependencies are computed from the programs (dpkg-shlibdeps), the programs
# are stripped, and the maintainer scripts make udev apply the device rule at once.

# Debian's files for the package: the changelog (compressed, as Debian keeps
# it) and the copyright.
set(_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${_changelog})
install(FILES ${_changelog} packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rodent COMPONENT package)

# What the package holds that the build makes (scripts/package builds this).
add_custom_target(package_parts DEPENDS rodentctl man package_files)
if(TARGET rodent)
  add_dependencies(package_parts rodent)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rodent)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Rodent developers <rodent@example.org>")
# The first line is the summary, the rest the long description.
file(READ ${CMAKE_SOURCE_DIR}/packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Installed with CMAKE_INSTALL_PREFIX=/usr below a DESTDIR, so that what the
# install writes into files (the menu entry's Exec=) is the installed path.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://rodent.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at the first download rather than linked, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
# The Wayland platform plugin; without it Rodent runs through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# Chinese texts (languages 2052 and 1028) need a font with Chinese glyphs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No source package: the tree is the source.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
