# The Debian package (scripts/package): cpack -G DEB in a build configured with the prefix
# /usr. Dependencies on shared libraries come from dpkg-shlibdeps; the maintainer scripts
# make the group talvo and give it the data folders.
set(staged ${CMAKE_CURRENT_BINARY_DIR}/packaging)
foreach(script postinst postrm)
  configure_file(packaging/${script}.in ${staged}/control/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
file(WRITE ${staged}/control/conffiles "${TALVO_CONF_DIR}/installdir\n${TALVO_CONF_DIR}/voskari.ini\n")

# Debian's documentation files: the copyright and the changelog, compressed.
configure_file(packaging/changelog.in ${staged}/changelog @ONLY)
add_custom_command(OUTPUT ${staged}/changelog.gz
  COMMAND gzip -9nc ${staged}/changelog > ${staged}/changelog.gz
  DEPENDS ${staged}/changelog VERBATIM)
add_custom_target(talvo_changelog ALL DEPENDS ${staged}/changelog.gz)
install(FILES ${staged}/changelog.gz DESTINATION ${TALVO_DOC_DIR} RENAME changelog.gz)
install(FILES packaging/copyright DESTINATION ${TALVO_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvo)
set(CPACK_PACKAGE_VENDOR "The TALVO developers")
set(CPACK_PACKAGE_CONTACT "The TALVO developers <talvo@brenmoor.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emergency-room charting on a handheld: the desktop side")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Physicians chart each emergency-room encounter on a Palm OS handheld, in forms
driven by a charting template. TALVO compiles the template for the handheld,
uploads the patient records during a HotSync, saves each one and prints it as
a narrative chart (a text file, the printer, or both).

This package holds the command-line companion talvo, the HotSync Manager
talvo-hotsync with its conduit, the handheld stand-in talvo-handheld, and the
configuration program talvoconfig. talvo-hotsync syncs a handheld's folder, or
waits for handhelds on the network and on a cradle; its systemd units are
installed but not enabled. Patient data is kept in /var/lib/talvo, readable by
the members of the group talvo alone.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_INSTALL_PREFIX}/${TALVO_PRIVATE_LIBDIR}")
# Printing needs the Liberation fonts through fontconfig; the maintainer scripts need adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, fontconfig, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${staged}/control/postinst;${staged}/control/postrm;${staged}/control/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
