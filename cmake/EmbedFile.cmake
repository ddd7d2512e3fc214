# Turns a data file into a C++ source that holds its bytes, after checking
# the file against the SHA-256 sum listed for it, so that a grid damaged or
# replaced in the source tree stops the build instead of shipping.
#
#   cmake -DINPUT=file -DSUMS=SHA256SUMS -DSYMBOL=name -DOUTPUT=out.cpp -P EmbedFile.cmake
get_filename_component(name "${INPUT}" NAME)
file(STRINGS "${SUMS}" lines)
set(expected "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9a-f]+)[ \t]+\\*?(.+)$" AND CMAKE_MATCH_2 STREQUAL name)
        set(expected "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(expected STREQUAL "")
    message(FATAL_ERROR "${SUMS} lists no SHA-256 sum for ${name}")
endif()
file(SHA256 "${INPUT}" actual)
if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${INPUT} is not the published file: SHA-256 ${actual}, expected ${expected}")
endif()

file(READ "${INPUT}" hex HEX)
file(SIZE "${INPUT}" size)
# 32 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.part"
    "// Generated from ${name} by cmake/EmbedFile.cmake; SHA-256 ${expected}.\n"
    "#include <cstddef>\n\n"
    "extern const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
    "extern const std::size_t ${SYMBOL}Size = ${size};\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
