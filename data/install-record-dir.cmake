# Install step: the machine-wide record directory, reached by the record
# helper alone: group QUORVELLA_RECORD_GROUP (setgid, so every record file
# stays in it), nothing for anyone else, who cannot even look up a name in it.
# An existing directory is left exactly as it is, content, owner and mode:
# a reinstall never resets a record, nor undoes an administrator's choice.
# Set before: QUORVELLA_RECORD_DIR (absolute) and QUORVELLA_RECORD_GROUP.
set(quorvella_dir "$ENV{DESTDIR}${QUORVELLA_RECORD_DIR}")
if(EXISTS "${quorvella_dir}" OR IS_SYMLINK "${quorvella_dir}")
    message(STATUS "Up-to-date: ${quorvella_dir} (record directory kept as it is)")
    return()
endif()

message(STATUS "Installing: ${quorvella_dir} (record directory)")
execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${quorvella_dir}"
                RESULT_VARIABLE quorvella_result ERROR_VARIABLE quorvella_error)
if(NOT quorvella_result EQUAL 0)
    message(FATAL_ERROR "Cannot create the record directory ${quorvella_dir}: ${quorvella_error}"
                        "Install as root, or configure with -DQUORVELLA_MACHINE_RECORD_DIR= "
                        "to keep each player's record in the player's own home.")
endif()

# The group may be missing (a build chroot) or not ours to give (DESTDIR as
# an ordinary user): then the directory stays in our group, and whoever
# installs the package gives it to the group.
execute_process(COMMAND chgrp "${QUORVELLA_RECORD_GROUP}" "${quorvella_dir}"
                RESULT_VARIABLE quorvella_result ERROR_VARIABLE quorvella_error
                ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT quorvella_result EQUAL 0)
    message(STATUS "Not given to group ${QUORVELLA_RECORD_GROUP}: ${quorvella_error}; "
                   "run: chgrp ${QUORVELLA_RECORD_GROUP} ${QUORVELLA_RECORD_DIR}")
endif()

# After chgrp, which may clear the setgid bit.
file(CHMOD "${quorvella_dir}" PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE GROUP_EXECUTE
     SETGID)
