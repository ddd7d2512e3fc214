#!/bin/sh
# `make windows-zip`: one folder holding the two programs, the Dutch and the
# English read-me (three lines each, CR LF) and the licences (NSGI's data and
# the libraries linked in, in NOTICE.txt); nothing else.
#
#     windows_zip.sh WIN32_BUILD_DIR      (exit 77, skipped, without that build)
set -eu
build=$1
if [ ! -f "$build/CPackConfig.cmake" ] || [ ! -f "$build/wgs84rd-cli.exe" ] || [ ! -f "$build/wgs84rd.exe" ]; then
    echo "no Windows build in $build (make win32): skipped"
    exit 77
fi
build=$(cd "$build" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

(cd "$build" && cpack -G ZIP -B "$scratch/packages" > "$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; exit 1; }
zip=$(ls "$scratch"/packages/wgs84rd-*-windows.zip)
folder=$(basename "$zip" .zip)
unzip -Z1 "$zip" | sort > "$scratch/listed"
for file in LEESMIJ.txt LICENSE.txt NOTICE.txt README.txt wgs84rd-cli.exe wgs84rd.exe; do
    echo "$folder/$file"
done | sort > "$scratch/expected"
diff -u "$scratch/expected" "$scratch/listed" >&2 || fail "the zip holds other files than expected (- expected, + in the zip)"

unzip -q "$zip" -d "$scratch/unpacked"
for program in wgs84rd.exe wgs84rd-cli.exe; do
    [ "$(head -c 2 "$scratch/unpacked/$folder/$program")" = MZ ] || fail "$program is not a Windows program"
done
for text in LEESMIJ.txt README.txt; do
    lines=$(wc -l < "$scratch/unpacked/$folder/$text")
    [ "$lines" -eq 3 ] || fail "$text has $lines lines, not 3"
    crlf=$(grep -c "$(printf '\r')\$" "$scratch/unpacked/$folder/$text" || true)
    [ "$crlf" -eq "$lines" ] || fail "$text does not end its lines with CR LF"
done
notice=$scratch/unpacked/$folder/NOTICE.txt
grep -q "CC BY 4.0" "$notice" || fail "NOTICE.txt lacks NSGI's licence"
# The libraries linked in, each named with its licence's own words.
for library in "expat:Permission is hereby granted" "minizip:License: zlib" "simdjson:Apache License" \
    "zlib:Jean-loup Gailly"; do
    grep -q "^==== ${library%%:*} ====" "$notice" || fail "NOTICE.txt does not name ${library%%:*}"
    grep -q "${library#*:}" "$notice" || fail "NOTICE.txt lacks the licence of ${library%%:*}"
done
crlf=$(grep -c "$(printf '\r')\$" "$notice" || true)
[ "$crlf" -eq "$(wc -l < "$notice")" ] || fail "NOTICE.txt does not end its lines with CR LF"

[ "$failed" = 0 ] && echo "windows zip: $(basename "$zip") holds $(wc -l < "$scratch/listed") files as expected"
exit "$failed"
