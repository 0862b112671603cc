# Install step: the machine-wide record directory, written by the referee's
# service alone: its account's (QUORVELLA_SERVICE_USER, user and group),
# mode 0755, so that every player reads the record and the history and only
# the service changes them.
# An existing directory is left exactly as it is, content, owner and mode:
# a reinstall never resets a record, nor undoes an administrator's choice;
# one that is not the service's is named, with what it needs.
# Set before: QUORVELLA_RECORD_DIR (absolute), QUORVELLA_SERVICE_USER and
# QUORVELLA_SYSUSERS_FILE (the installed account file, for the message).
set(quorvella_dir "$ENV{DESTDIR}${QUORVELLA_RECORD_DIR}")
set(quorvella_owner "${QUORVELLA_SERVICE_USER}:${QUORVELLA_SERVICE_USER}")
string(CONCAT quorvella_give "systemd-sysusers ${QUORVELLA_SYSUSERS_FILE} && "
              "chown ${quorvella_owner} ${QUORVELLA_RECORD_DIR}")

if(EXISTS "${quorvella_dir}" OR IS_SYMLINK "${quorvella_dir}")
    message(STATUS "Up-to-date: ${quorvella_dir} (record directory kept as it is)")
    execute_process(COMMAND stat -c %U:%G "${quorvella_dir}" OUTPUT_VARIABLE quorvella_found
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT quorvella_found STREQUAL quorvella_owner)
        message(STATUS "The record directory is ${quorvella_found}, not ${quorvella_owner}: the referee's "
                       "service cannot write it until it is given to it (README, Install).")
    endif()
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
file(CHMOD "${quorvella_dir}" PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The account may not exist yet (made by systemd-sysusers, which a package
# runs; a build chroot has none) or not be ours to give (DESTDIR as an
# ordinary user): then the directory stays the installer's, and whoever
# installs the game gives it to the service.
execute_process(COMMAND chown "${quorvella_owner}" "${quorvella_dir}"
                RESULT_VARIABLE quorvella_result ERROR_VARIABLE quorvella_error
                ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT quorvella_result EQUAL 0)
    message(STATUS "Not given to ${quorvella_owner}: ${quorvella_error}; the referee's service cannot "
                   "write the record until an administrator runs: ${quorvella_give}")
endif()
