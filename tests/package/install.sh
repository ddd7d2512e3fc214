#!/bin/sh
# `make install DESTDIR=...` and `make uninstall` into a scratch root: exactly the
# expected files, a program that runs, and nothing of ours (nor anything
# else's) left after the uninstall.
#
#     install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
prefix=/usr/local
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Someone else's files, which the uninstall must leave alone.
mkdir -p "$root$prefix/bin" "$root$prefix/share/doc/other"
echo other > "$root$prefix/bin/other"
echo other > "$root$prefix/share/doc/other/README"

# The Makefile's install and uninstall on this build, which is up to date
# (-o native: not built again), keeping their list of files in the scratch
# folder rather than the build's.
make_target() {
    make -C "$source" --no-print-directory -o native "$1" NATIVE="$build" DESTDIR="$root" PREFIX="$prefix" \
        INSTALLED="$scratch/installed_files.txt" > "$scratch/make.log" 2>&1 || { cat "$scratch/make.log" >&2; exit 1; }
}
make_target install

{
    echo bin/wgs84rd
    echo bin/other
    echo share/man/man1/wgs84rd.1
    echo share/bash-completion/completions/wgs84rd
    echo share/doc/other/README
    for document in README.md LICENSE NOTICE; do echo "share/doc/wgs84rd/$document"; done
    # The reference pages the README links to, whatever pages there are.
    (cd "$source/docs" && find . -type f \( -name '*.md' -o -name '*.png' \)) |
        sed 's|^\./|share/doc/wgs84rd/docs/|'
} | sort > "$scratch/expected"
(cd "$root$prefix" && find . -type f -o -type l) | sed 's|^\./||' | sort > "$scratch/installed"
if ! diff -u "$scratch/expected" "$scratch/installed" >&2; then
    fail "the installed files differ from the expected ones (- expected, + installed)"
fi
[ -z "$(cd "$root" && find . -path "./usr/local" -prune -o -type f -print)" ] || fail "files installed outside the prefix"
[ -x "$root$prefix/bin/wgs84rd" ] || fail "bin/wgs84rd is not executable"
version=$("$root$prefix/bin/wgs84rd" --version) || fail "the installed program does not run"
case "$version" in "wgs84rd "[0-9]*) ;; *) fail "--version says: $version" ;; esac
cmp -s "$source/README.md" "$root$prefix/share/doc/wgs84rd/README.md" || fail "the installed README is not the README"

make_target uninstall
(cd "$root$prefix" && find . -type f -o -type l) | sed 's|^\./||' | sort > "$scratch/left"
printf 'bin/other\nshare/doc/other/README\n' > "$scratch/others"
diff -u "$scratch/others" "$scratch/left" >&2 || fail "after the uninstall other than just the others' files are left"
[ ! -e "$root$prefix/share/doc/wgs84rd" ] || fail "share/doc/wgs84rd is left after the uninstall"
[ -d "$root$prefix/share/man/man1" ] || fail "the uninstall removed the shared folder share/man/man1"

[ "$failed" = 0 ] && echo "install: $(wc -l < "$scratch/expected") files as expected, uninstalled cleanly"
exit "$failed"
