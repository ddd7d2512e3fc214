#!/bin/sh
# Installs what the build and the tests need from Debian's packages.
# Idempotent: when every package is there it only checks and returns.
# Package lists live in scripts/packages/*.txt, one name a line, '#' for comments.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

wanted=$(cat "$here"/packages/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)

missing=""
for package in $wanted; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing="$missing $package"
done

# The web build compiles simdjson and expat from Debian's source packages
# (scripts/libraries.sh, apt-get source), which needs the archive's deb-src lists.
has_sources() {
    grep -qsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources
}
sources=yes
has_sources || sources=""
[ -z "$missing" ] && [ -n "$sources" ] && exit 0

if [ "$(id -u)" != 0 ]; then
    [ -n "$missing" ] && echo "install-deps: missing packages:$missing" >&2
    [ -z "$sources" ] && echo "install-deps: apt has no deb-src entry (the web build fetches Debian's sources)" >&2
    echo "install-deps: run 'sudo $0' to install them" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive

if [ -z "$sources" ]; then
    # The same archives as the binary packages, for their sources.
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] && grep -q 'debian-archive-keyring' "$list" || continue
        sed -e 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$list" \
            >"/etc/apt/sources.list.d/wgs84rd-$(basename "$list" .sources)-src.sources"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/wgs84rd-src.list
    fi
    has_sources || { echo "install-deps: found no Debian archive to add a deb-src entry for" >&2; exit 1; }
    echo "install-deps: added deb-src entries for Debian's archive"
    apt-get update -qq
fi
[ -z "$missing" ] && exit 0

echo "install-deps: installing$missing"
case "$missing" in
    *:i386*)
        dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
