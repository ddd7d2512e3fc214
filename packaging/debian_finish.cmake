# Run by CPack on the Debian packages' files before they are packed: what
# Debian's policy asks beyond the installed files. The man page compressed
# (gzip -9n, no name or time inside, so the same page makes the same bytes),
# and a copyright file in each package's documents made of LICENSE and NOTICE.
set(staging "${CPACK_TEMPORARY_DIRECTORY}")
set(source "${CPACK_WGS84RD_SOURCE_DIR}")

file(GLOB pages "${staging}/*/usr/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9n -f "${page}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${page} failed")
    endif()
endforeach()

# The machine-readable copyright format: the licence text indented by one
# space, an empty line written as " .".
function(debian_paragraph text out)
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    set(${out} " ${text}" PARENT_SCOPE)
endfunction()
file(READ "${source}/LICENSE" licence)
file(READ "${source}/NOTICE" notice)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder "${licence}")
set(holder "${CMAKE_MATCH_1}")
debian_paragraph("${licence}" licence_text)
debian_paragraph("${notice}" notice_text)
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: wgs84rd

Files: *
Copyright: ${holder}
License: MIT
Comment:
${notice_text}

License: MIT
${licence_text}
")
file(GLOB documents "${staging}/*/usr/share/doc/*")
foreach(folder IN LISTS documents)
    if(IS_DIRECTORY "${folder}")
        file(WRITE "${folder}/copyright" "${copyright}")
    endif()
endforeach()
