#!/bin/sh
# Builds the Wine prefix that every scenario copies: 32-bit, booted once,
# settings of prefix.reg, Wine's marlett font for the caption buttons.
# Usage: make-prefix.sh DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="$1" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# Wine links Desktop, Documents and the like to folders of HOME: an empty
# one of the run's own keeps the user's files out of the file dialogs.
export HOME="$(dirname "$WINEPREFIX")/home"
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1
wine regedit /S "$(winepath -w "$here/prefix.reg")" >/dev/null 2>&1
wineserver -w
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
grep -q 'ShowCrashDialog' "$WINEPREFIX/user.reg" || { echo "make-prefix: settings not in the registry" >&2; exit 1; }
