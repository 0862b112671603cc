# Install step: the referee's systemd units and its account's sysusers.d
# file, written with the prefix of this install (cmake --install --prefix
# may differ from the one configured), so that ExecStart names the program
# where it was put.
# Set before: QUORVELLA_TEMPLATES (unit and sysusers templates, each
# "TEMPLATE=DIRECTORY/NAME" with DIRECTORY absolute or relative to the
# prefix), QUORVELLA_REFEREE_RELATIVE (the program, relative to the prefix),
# QUORVELLA_REFEREE_SOCKET, QUORVELLA_MACHINE_RECORD_DIR, QUORVELLA_SERVICE_USER.
set(QUORVELLA_REFEREE_PROGRAM "${CMAKE_INSTALL_PREFIX}/${QUORVELLA_REFEREE_RELATIVE}")
foreach(quorvella_entry IN LISTS QUORVELLA_TEMPLATES)
    string(REPLACE "=" ";" quorvella_entry "${quorvella_entry}")
    list(GET quorvella_entry 0 quorvella_template)
    list(GET quorvella_entry 1 quorvella_target)
    if(NOT IS_ABSOLUTE "${quorvella_target}")
        set(quorvella_target "${CMAKE_INSTALL_PREFIX}/${quorvella_target}")
    endif()
    message(STATUS "Installing: $ENV{DESTDIR}${quorvella_target}")
    configure_file("${quorvella_template}" "$ENV{DESTDIR}${quorvella_target}" @ONLY)
    file(CHMOD "$ENV{DESTDIR}${quorvella_target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # Listed as the installed system knows it, as CMake lists its own files.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${quorvella_target}")
endforeach()
