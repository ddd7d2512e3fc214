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
# A signal, or a reader that stops early, still leaves nothing behind.
trap 'exit 1' HUP INT TERM PIPE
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
# A folder the user may not write to, holding a file the user may write:
# Wine's permission checks are the Linux user's, so as root this runs as
# nobody, in a prefix of nobody's own.
mkdir -p "$work/ro-case/ro"
printf '52,5,1\r\n' >"$work/ro-case/ro/data.csv"
chmod 666 "$work/ro-case/ro/data.csv"
as_user=""
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
        chown -R nobody "$work/ro-case"
        chmod 755 "$work"
        as_user="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
    else
        as_user=skip
    fi
fi
chmod 555 "$work/ro-case/ro"
if [ "$as_user" = skip ]; then
    echo "wine.sh: skipped the read-only folder case (no setpriv or no user nobody)"
elif (cd "$work/ro-case" && $as_user env HOME="$work/ro-case" WINEPREFIX="$work/ro-case/prefix" \
        sh -c 'wineboot -i >/dev/null 2>&1; wine "$1" --read-only-folder' sh "$exe"); then
    passed=$((passed + 1))
else
    failed=$((failed + 1)); echo "FAIL: platform_check --read-only-folder"
fi
[ -z "$as_user" ] || chmod 700 "$work"
chmod 755 "$work/ro-case/ro"
(cd "$work/ro-case" && $as_user env WINEPREFIX="$work/ro-case/prefix" wineserver -k 2>/dev/null) || true

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
