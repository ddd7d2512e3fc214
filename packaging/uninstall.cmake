# Removes what the last `cmake --install` of the command line put in place,
# as its manifest lists it, and the folders made for wgs84rd alone once they
# are empty. Shared folders (bin, share/man/man1, ...) stay.
#
#     DESTDIR=... cmake -DMANIFEST=build/native/install_manifest_cli.txt -P packaging/uninstall.cmake
#
# The manifest names the files without DESTDIR, so the same DESTDIR is
# given again here.
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" installed)
set(own_folders)
foreach(path IN LISTS installed)
    set(path "$ENV{DESTDIR}${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
        message(STATUS "Removing ${path}")
        file(REMOVE "${path}")
    endif()
    # share/doc/wgs84rd and the folders under it are ours.
    get_filename_component(folder "${path}" DIRECTORY)
    while(folder MATCHES "/share/doc/wgs84rd(/|$)")
        list(APPEND own_folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
endforeach()
list(REMOVE_DUPLICATES own_folders)
# Deepest first, so that a folder is empty when its turn comes.
list(SORT own_folders ORDER DESCENDING)
foreach(folder IN LISTS own_folders)
    file(GLOB left "${folder}/*")
    if(IS_DIRECTORY "${folder}" AND NOT left)
        file(REMOVE_RECURSE "${folder}")  # empty, as just checked
    endif()
endforeach()
