# One place for the flags every target of ours gets.
#
# Arithmetic is plain IEEE double everywhere so that the same input gives the
# same output bytes on every build: SSE2 instead of x87 on 32-bit x86, no
# contraction of a*b+c into a fused multiply-add, no fast-math.
function(wgs84rd_target_defaults target)
    target_compile_features(${target} PRIVATE cxx_std_17)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wconversion -Wshadow
        -ffp-contract=off -fno-fast-math)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
        target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
    if(WIN32)
        # Only a fully static link leaves no DLL to copy beside the program.
        # Large-address-aware: 4 GiB of address space instead of 2 on 64-bit
        # Windows, room for the tables of large files.
        target_link_options(${target} PRIVATE -static -Wl,--large-address-aware)
    endif()
    if(WGS84RD_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()
