#!/bin/sh
# The engine's libraries define no writable global (nm's B, D, G or S):
# whatever a conversion keeps is its own, so conversions on several
# threads at once cannot meet in a variable.
# Usage: no_writable_globals.sh NM LIBRARY...
nm_tool=$1
shift
status=0
for library in "$@"; do
    # AddressSanitizer's own markers of each global (__odr_asan.*) are its
    # instrumentation, not variables of ours.
    found=$("$nm_tool" -C --defined-only "$library" | grep -E '^[0-9a-fA-F]+ [BDGS] ' | grep -v ' __odr_asan')
    if [ -n "$found" ]; then
        echo "$library defines writable globals:"
        echo "$found"
        status=1
    fi
done
[ $status -eq 0 ] && echo "no writable globals in $# engine libraries"
exit $status
