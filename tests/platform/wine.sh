#!/bin/sh
# The platform layer on real Windows files, under Wine: the checks of
# win32_files_check.cpp in an empty folder, and standard input copied to
# standard output byte for byte (no text mode on either).
# Usage: wine.sh PATH-TO-platform_check.exe
set -eu
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
wineboot -i >/dev/null 2>&1 || true
mkdir "$work/files"
cd "$work/files"

passed=0 failed=0
if wine "$exe"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: platform_check"; fi

# Line ends of every kind, a Ctrl-Z and a zero byte: all must pass unchanged.
printf 'a\nb\r\nc\032d\000e\r' >"$work/bytes"
if wine "$exe" --copy <"$work/bytes" >"$work/copied" && cmp -s "$work/bytes" "$work/copied"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1)); echo "FAIL: standard input to standard output changed the bytes"
    od -c "$work/copied" | head -5
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
