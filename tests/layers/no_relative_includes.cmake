# Fails when any source of ours includes a path with "..": the include path
# of a layer holds links to the folders it may reach, and "../" would climb
# out of them to any other folder, past the rules that it holds.
# Build trees are not ours, wherever they lie (build/, a package build's
# debian/build/): moc writes relative includes there.
# Usage: cmake -DSOURCE_DIR=<checkout> -P no_relative_includes.cmake
cmake_policy(SET CMP0009 NEW) # a link in a build tree leads back into the sources
file(GLOB_RECURSE caches LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*CMakeCache.txt)
set(build_trees "")
foreach(cache IN LISTS caches)
    if(cache MATCHES "(^|/)CMakeCache\\.txt$")
        get_filename_component(tree ${cache} DIRECTORY)
        list(APPEND build_trees "${tree}/")
    endif()
endforeach()

file(GLOB_RECURSE sources LIST_DIRECTORIES false
     RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.cc)
set(found "")
foreach(source IN LISTS sources)
    if(source MATCHES "^\\.git/")
        continue()
    endif()
    set(built FALSE)
    foreach(tree IN LISTS build_trees)
        string(FIND "${source}" "${tree}" at)
        if(at EQUAL 0)
            set(built TRUE)
            break()
        endif()
    endforeach()
    if(built)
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
