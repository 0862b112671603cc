# Install step: the record helper, <prefix>/lib/quorvella/quorvella-record,
# root's and group QUORVELLA_RECORD_GROUP's, mode 2755: setgid, so that any
# user of the machine plays on the one shared record without being in the
# group. Where the group is not ours to give (DESTDIR as an ordinary user, a
# build chroot without it) the setgid bit goes too: a helper setgid to some
# other group could not reach the record, and the game, finding no setgid
# helper, keeps the record in its own process as it does in a build tree.
# Set before: QUORVELLA_HELPER (relative to the prefix) and QUORVELLA_RECORD_GROUP.
set(quorvella_helper "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${QUORVELLA_HELPER}")
execute_process(COMMAND chgrp "${QUORVELLA_RECORD_GROUP}" "${quorvella_helper}"
                RESULT_VARIABLE quorvella_result ERROR_VARIABLE quorvella_error
                ERROR_STRIP_TRAILING_WHITESPACE)
if(quorvella_result EQUAL 0)
    # After chgrp, which clears the setgid bit.
    file(CHMOD "${quorvella_helper}" PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE SETGID)
else()
    file(CHMOD "${quorvella_helper}" PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    message(STATUS "Not given to group ${QUORVELLA_RECORD_GROUP}: ${quorvella_error}; the game keeps "
                   "each player's record in its own process until an administrator runs: "
                   "chgrp ${QUORVELLA_RECORD_GROUP} ${CMAKE_INSTALL_PREFIX}/${QUORVELLA_HELPER} && "
                   "chmod 2755 ${CMAKE_INSTALL_PREFIX}/${QUORVELLA_HELPER}")
endif()
