# Installation. `cmake --install build` (with DESTDIR and --prefix as
# usual) puts under the prefix:
#
#   bin/orlith-toolbox
#   bin/orlith                                         the terminal program
#   share/man/man1/orlith-toolbox.1, orlith.1
#   share/bash-completion/completions/orlith
#   share/applications/orlith-toolbox.desktop        the menu entry
#   share/icons/hicolor/48x48/apps/orlith-toolbox.png
#   etc/xdg/autostart/orlith-toolbox.desktop          started with the X session
#
# (etc/ is /etc for the prefix /usr, as GNUInstallDirs has it; elsewhere it
# follows the prefix given at install time). The component "demo" (`cmake --install
# build --component demo`), which a plain install leaves out, adds the
# simulated host and its control client with their manual pages. The
# manual pages get the version and the date from the top-level
# CMakeLists.txt. Nothing here needs the test tools.

include(GNUInstallDirs)

set(_data ${PROJECT_SOURCE_DIR}/data)
if(CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "/etc")
    set(_autostart_dir /etc/xdg/autostart)
else()
    set(_autostart_dir ${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart)
endif()
foreach(page orlith-toolbox orlith orlith-hostsim orlith-hostctl)
    configure_file(${_data}/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()

install(TARGETS orlith-toolbox orlith RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT toolbox)
install(FILES ${PROJECT_BINARY_DIR}/man/orlith-toolbox.1 ${PROJECT_BINARY_DIR}/man/orlith.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT toolbox)
install(FILES ${_data}/orlith.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orlith
    COMPONENT toolbox)
install(FILES ${_data}/orlith-toolbox.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT toolbox)
install(FILES ${_data}/orlith-toolbox-autostart.desktop
    DESTINATION ${_autostart_dir} RENAME orlith-toolbox.desktop
    COMPONENT toolbox)
# The icon is scripts/icon.gif as a PNG, the icon theme's format (the
# install test checks that the two pictures are the same).
install(FILES ${_data}/orlith-toolbox.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT toolbox)

install(TARGETS orlith-hostsim orlith-hostctl
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/man/orlith-hostsim.1 ${PROJECT_BINARY_DIR}/man/orlith-hostctl.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT demo EXCLUDE_FROM_ALL)
