# Fails when any source of ours includes a path with "..": the include path
# of a layer holds links to the folders it may reach, and "../" would climb
# out of them to any other folder, past the rules that it holds.
# Usage: cmake -DSOURCE_DIR=<checkout> -P no_relative_includes.cmake
file(GLOB_RECURSE sources LIST_DIRECTORIES false
     RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.cc)
set(found "")
foreach(source IN LISTS sources)
    if(source MATCHES "^(build[^/]*|\\.git)/")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*\\.\\.")
    foreach(line IN LISTS lines)
        string(APPEND found "${source}: ${line}\n")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "includes that climb out of the layers:\n${found}")
endif()
