# Install step: <bindir>/quorvella as a relative link to the program, so the
# installed tree can be moved (DESTDIR, a package) and the link still holds.
# Set before: QUORVELLA_LINK_DIR (the bin directory) and QUORVELLA_LINK_TARGET
# (the program), each absolute or relative to the install prefix.
foreach(var QUORVELLA_LINK_DIR QUORVELLA_LINK_TARGET)
    if(IS_ABSOLUTE "${${var}}")
        set(${var}_FULL "${${var}}")
    else()
        set(${var}_FULL "${CMAKE_INSTALL_PREFIX}/${${var}}")
    endif()
endforeach()

file(RELATIVE_PATH quorvella_link_value "${QUORVELLA_LINK_DIR_FULL}" "${QUORVELLA_LINK_TARGET_FULL}")
set(quorvella_link "$ENV{DESTDIR}${QUORVELLA_LINK_DIR_FULL}/quorvella")
message(STATUS "Installing: ${quorvella_link} -> ${quorvella_link_value}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${QUORVELLA_LINK_DIR_FULL}")
file(CREATE_LINK "${quorvella_link_value}" "${quorvella_link}" SYMBOLIC)
# Listed in install_manifest.txt with the other installed files.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${quorvella_link}")
