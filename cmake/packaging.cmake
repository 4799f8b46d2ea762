# Installing and packaging: `cmake --install` lays out bin/ and share/, and `cpack -G DEB` (from
# the build folder) makes two Debian packages of it:
#   vantu              the game: bin/vantu and its data under share/vantu/ (pictures, fonts,
#                      sounds, music), which the game finds from where its program is
#   vantu-race-server  bin/race_server, a systemd unit running it as its own system user
#                      (state in /var/lib/vantu-race-server, settings in
#                      /etc/default/vantu-race-server) and the operator's guide
# Each part is packaged when this build has it (VANTU_BUILD_GAME, VANTU_BUILD_SERVER).

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_doc_game ${CMAKE_INSTALL_DATADIR}/doc/vantu)
set(_doc_server ${CMAKE_INSTALL_DATADIR}/doc/vantu-race-server)

# Debian wants a compressed changelog beside the copyright of each package (changelog.gz: the
# packages are native, made here rather than from an upstream release).
set(VERSION ${PROJECT_VERSION})
configure_file(${_pkg}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
    execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog)
endif()

set(_components "")
if(TARGET vantu)
    install(TARGETS vantu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
    install(DIRECTORY ${VANTU_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantu COMPONENT game
            PATTERN contact-sheet.png EXCLUDE)
    install(FILES ${_pkg}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${_doc_game} COMPONENT game)
    list(APPEND _components game)
endif()
if(TARGET race_server)
    install(TARGETS race_server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
    # The unit and its settings go where Debian keeps them, whatever the prefix.
    install(FILES ${_pkg}/vantu-race-server.service DESTINATION /lib/systemd/system COMPONENT server)
    install(FILES ${_pkg}/vantu-race-server.default DESTINATION /etc/default RENAME vantu-race-server
            PERMISSIONS OWNER_READ OWNER_WRITE COMPONENT server)
    install(FILES ${_pkg}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${_doc_server} COMPONENT server)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/server.md DESTINATION ${_doc_server} RENAME README COMPONENT server)
    list(APPEND _components server)
endif()

set(CPACK_PACKAGE_NAME vantu)
set(CPACK_PACKAGE_VENDOR "The Vantu developers")
set(CPACK_PACKAGE_CONTACT "The Vantu developers <packages@vantu.games>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vantu.games/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)  # the data is pictures and music, compressed already

set(CPACK_DEBIAN_GAME_PACKAGE_NAME vantu)
# Not "games": Debian keeps that section for programs in /usr/games.
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_GAME_DESCRIPTION "portrait bubble-shooter with solo levels and online races
Vantu is a bubble-shooter for a portrait window: sixty solo levels over
several worlds, and two-player races online through a Vantu race server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME vantu-race-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SERVER_DESCRIPTION "race server for the Vantu bubble-shooter
The HTTP server that runs Vantu's two-player races, quick match and
leaderboards, alone or as several processes sharing one Redis. Runs as a
systemd service under its own system user.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${_pkg}/postinst ${_pkg}/prerm ${_pkg}/postrm ${_pkg}/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
