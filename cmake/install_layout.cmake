# What an installed TALVO holds beside its programs: the settings under the system
# configuration folder (/etc/talvo), the patient data folders and the trace log under the
# local state folder (/var/lib/talvo, /var/log/talvo), the sample template and charts, the
# manual pages. The programs find the settings through /etc/talvo/installdir, so another
# prefix than /usr needs TALVO_INSTALL_DIR (see README).
set(TALVO_CONF_DIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}/talvo")
set(TALVO_DATA_DIR "${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib/talvo")
set(TALVO_LOG_DIR "${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/log/talvo")
set(TALVO_SHARE_DIR "${CMAKE_INSTALL_FULL_DATADIR}/talvo")
set(TALVO_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/talvo")
set(staged ${CMAKE_CURRENT_BINARY_DIR}/packaging)

file(WRITE ${staged}/installdir "${TALVO_CONF_DIR}/\n")
configure_file(packaging/voskari.ini.in ${staged}/voskari.ini @ONLY)
install(FILES ${staged}/installdir ${staged}/voskari.ini DESTINATION ${TALVO_CONF_DIR})

# Empty at first; the package gives them to the group talvo (mode 2770) when configured.
foreach(dir records printouts pdf archive)
  install(DIRECTORY DESTINATION ${TALVO_DATA_DIR}/${dir})
endforeach()
install(DIRECTORY DESTINATION ${TALVO_LOG_DIR})

# The HotSync service's systemd units, installed but not enabled: Debian 12 keeps a package's
# units in /lib/systemd/system (systemd.pc's systemdsystemunitdir); another prefix keeps
# them under itself.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(talvo_unit_dir /lib/systemd/system)
else()
  set(talvo_unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(TALVO_SYSTEMD_UNIT_DIR ${talvo_unit_dir} CACHE PATH "Where the systemd units are installed")
foreach(unit talvo-hotsync.socket talvo-hotsync@.service talvo-hotsync-serial@.service)
  configure_file(packaging/systemd/${unit}.in ${staged}/systemd/${unit} @ONLY)
  install(FILES ${staged}/systemd/${unit} DESTINATION ${TALVO_SYSTEMD_UNIT_DIR})
endforeach()

install(FILES tests/fixtures/er_template.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/talvo)
install(DIRECTORY tests/fixtures/charts/ DESTINATION ${CMAKE_INSTALL_DATADIR}/talvo/charts
        FILES_MATCHING PATTERN "*.chart")
