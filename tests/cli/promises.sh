#!/bin/sh
# What the output promises hold when things go wrong: help to a full disk,
# every ending signal, a file size limit, a folder the user may not write, a
# bind-mounted output, another user's symbolic link in /tmp, inputs that
# cannot be read, and how many threads a one-line input gets.
# Cases that need a second user or a mount run as root and are skipped
# (with a word) otherwise.  Usage: promises.sh PATH-TO-wgs84rd
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
mounted=""
cleanup() {
    for mount in $mounted; do umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null; done
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
chmod 755 "$work"  # the second user works in here too
cd "$work"
passed=0
failed=0

verdict() {  # NAME PROBLEM ('' when none)
    if [ -z "$2" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $1: $2"
        echo "  stderr: $(head -c 300 stderr 2>/dev/null)"
    fi
}

# run [AS...] -- ARGS: the tool's status in $status, its stderr in ./stderr.
run() {
    as=""
    while [ "$1" != -- ]; do as="$as $1"; shift; done
    shift
    $as "$tool" "$@" </dev/null >stdout 2>stderr
    status=$?
}

# check NAME STATUS STDERR-PATTERN FILE EXPECTED-FILE [FOLDER]: the status,
# the message (grep -E; '' means: none), FILE byte for byte, and no temporary file left in FOLDER.
check() {
    problem=""
    [ "$status" = "$2" ] || problem="exit status $status, expected $2"
    if [ -z "$3" ]; then [ -s stderr ] && problem="$problem; stderr not empty"
    else grep -Eq -- "$3" stderr || problem="$problem; stderr lacks /$3/"; fi
    cmp -s "$4" "$5" || problem="$problem; $4 is not as expected"
    left=$(ls -A "${6:-.}" | grep '\.tmp$')
    [ -z "$left" ] || problem="$problem; left behind: $left"
    verdict "$1" "${problem#; }"
}

nobody_uid=$(id -u nobody 2>/dev/null || echo "")
as_nobody=""
if [ "$(id -u)" = 0 ] && [ -n "$nobody_uid" ] && command -v setpriv >/dev/null 2>&1; then
    as_nobody="setpriv --reuid=$nobody_uid --regid=$(id -g nobody) --clear-groups"
fi

printf '52.1551744,5.38720621,1\n52,5,2\n' >in.csv
"$tool" in.csv expected.txt 2>/dev/null
printf 'old output\r\n' >old.txt

# --- Help and version are output too: a failed write is exit 4.
if [ -w /dev/full ]; then
    for option in --help --version; do
        "$tool" $option >/dev/full 2>stderr
        status=$?
        problem=""
        [ "$status" = 4 ] || problem="exit status $status, expected 4"
        grep -Eq '^wgs84rd: Error writing to file: standard output: No space left on device$' stderr ||
            problem="$problem; no sentence"
        verdict "$option to a full disk" "${problem#; }"
    done
fi

# --- Every signal that ends the process removes the temporary file first;
# where the file system has unnamed files the temporary file has no name
# until the output is whole, so that not even SIGKILL leaves it behind.
# The input is a FIFO held open, so the conversion is surely under way (its
# first line written to the temporary file) when the signal comes.
wait_for_output() {  # PID FOLDER: until PID holds a file in FOLDER open, up to 60 s
    folder=$(cd "$2" && pwd)
    tries=0
    while ! ls -l "/proc/$1/fd" 2>/dev/null | grep -q -- "-> $folder/" && [ $tries -lt 600 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
}
unnamed_files() {  # FOLDER: whether its file system has them (O_TMPFILE)
    python3 -c 'import os, sys; os.close(os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY, 0o600))' "$1" 2>/dev/null
}
mkfifo feed.fifo
signals="TERM QUIT USR1 USR2 ALRM PIPE XCPU VTALRM"
if unnamed_files .; then
    signals="$signals KILL"
else
    echo "promises: skipped SIGKILL (no unnamed files on this file system)"
fi
for signal in $signals; do
    # What the shell sees of a process the signal ends by default: 128+N.
    ended=$(env --default-signal sh -c "kill -s $signal \$\$"; echo $?) 2>/dev/null
    [ "$ended" -gt 128 ] || continue
    rm -rf sig && mkdir sig && cp old.txt sig/out.txt
    # This shell holds the FIFO open (for reading too, so that no open
    # waits) until the converter has been stopped.
    exec 4<>feed.fifo
    printf '52,5,1\n' >&4
    # A shell's background job starts with some signals ignored; give them back.
    env --default-signal "$tool" feed.fifo sig/out.txt 2>stderr 4>&- &
    converter=$!
    wait_for_output $converter sig
    kill -s "$signal" $converter
    wait $converter 2>/dev/null
    status=$?
    exec 4>&-
    problem=""
    [ "$status" = "$ended" ] || problem="exit status $status, expected $ended"
    cmp -s sig/out.txt old.txt || problem="$problem; out.txt changed"
    left=$(ls -A sig | grep -v '^out.txt$')
    [ -z "$left" ] || problem="$problem; left behind: $left"
    verdict "SIG$signal leaves no temporary file" "${problem#; }"
done

# --- A file size limit is a write error (File too large), not SIGXFSZ.
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "52.%07d,5.1,%d\n", i, i }' >many.csv
rm -rf limit && mkdir limit && cp old.txt limit/out.txt
(ulimit -f 100 && exec "$tool" many.csv limit/out.txt) </dev/null >stdout 2>stderr
status=$?
check "a file size limit" 4 '^wgs84rd: Error writing to file: limit/out.txt: File too large$' limit/out.txt old.txt limit

# --- Inputs that cannot be read leave the output as it was (exit 3).
printf '\377\376\065\000\062\000,\000\065\000\n\000' >utf16.csv
printf '\065\000\062\000,\000\065\000\n\000' >utf16-no-mark.csv
for input in utf16.csv utf16-no-mark.csv; do
    cp old.txt out.txt
    run -- "$input" out.txt
    check "UTF-16 in the default format ($input)" 3 '^wgs84rd: The input is UTF-16 text' out.txt old.txt
    cp old.txt out.csv
    run -- --csv "$input" out.csv
    check "UTF-16 with --csv ($input)" 3 '^wgs84rd: The input is UTF-16 text' out.csv old.txt
done
# A quote that never closes: the line where it opened, small input or large.
printf 'name,lat,lon\nA,52,5\n"B,52,5\nC,52,5\n' >open-quote.csv
awk 'BEGIN { print "name,lat,lon"; print "A,52,5"; print "\"B,52,5"; for (i = 0; i < 100000; i++) print "C" i ",52.1,5.1" }' >open-quote-large.csv
for input in open-quote.csv open-quote-large.csv; do
    cp old.txt out.csv
    run -- --csv "$input" out.csv
    check "an unclosed quote ($input)" 3 '^wgs84rd: The quote opened on line 3 is (never closed|not closed within)' out.csv old.txt
done

# --- Never in place over the input, however little is written: a folder
# the user may not write holds the input the user may. Refused as the
# input itself before anything else is looked at.
printf 'lat,lon\n\n' >no-records.csv
for input in no-records.csv utf16.csv in.csv; do
    rm -rf ro && mkdir ro && cp "$input" ro/data.txt && cp "$input" before.txt
    chmod 666 ro/data.txt
    [ -z "$as_nobody" ] || chown nobody ro
    chmod 555 ro
    if [ "$(id -u)" = 0 ] && [ -z "$as_nobody" ]; then
        echo "promises: skipped the read-only folder case (root, but no setpriv or no user nobody)"
        break
    fi
    run $as_nobody -- ro/data.txt ro/data.txt
    check "in place over the input in a read-only folder ($input)" 2 \
        '^wgs84rd: Error writing to file: ro/data.txt is the input file, which would be lost$' ro/data.txt before.txt ro
    chmod 755 ro
done

# --- A file mounted on its own: no rename can replace it.
rm -rf bind && mkdir bind && cp old.txt host.txt && : >bind/out.txt
if [ "$(id -u)" = 0 ] && mount --bind host.txt bind/out.txt 2>/dev/null; then
    mounted=$work/bind/out.txt
    cp in.csv host.txt
    run -- bind/out.txt bind/out.txt
    check "in place over a bind-mounted input: refused" 2 \
        '^wgs84rd: Error writing to file: bind/out.txt is the input file, which would be lost$' host.txt in.csv bind
    run -- in.csv bind/out.txt
    check "a bind-mounted output: the finished output copied in" 0 '' host.txt expected.txt bind
    umount bind/out.txt && mounted=""
    # The mounted file on a full disk: the copy fails part way; the whole
    # output stays in the temporary file, which the message names.
    mkdir full
    if mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
        mounted=$work/full
        cp old.txt full/host.txt
        if mount --bind full/host.txt bind/out.txt; then
            mounted="$work/bind/out.txt $work/full"
            "$tool" many.csv many-expected.txt 2>/dev/null
            run -- many.csv bind/out.txt
            kept=$(sed -n 's/^wgs84rd: The whole output is in \(.*\); bind\/out.txt may hold only part of it\.$/\1/p' stderr)
            check "a bind-mounted output on a full disk: exit 4" 4 \
                '^wgs84rd: Error writing to file: bind/out.txt: No space left on device$' "${kept:-none}" many-expected.txt
            [ -n "$kept" ] && rm -f "$kept"
            umount bind/out.txt
        fi
        # The same with --output-dir, where each input's messages carry its name.
        cp old.txt full/host.txt && : >bind/many.csv
        if mount --bind full/host.txt bind/many.csv; then
            mounted="$work/bind/many.csv $work/full"
            run -- --output-dir bind many.csv
            kept=$(sed -n 's/^wgs84rd: The whole output is in \(.*\); bind\/many.csv may hold only part of it\.$/\1/p' stderr)
            check "--output-dir, a bind-mounted output on a full disk: exit 4, the whole output named" 4 \
                'No space left on device$' "${kept:-none}" many-expected.txt
            [ -n "$kept" ] && rm -f "$kept"
            umount bind/many.csv
        fi
        umount full && mounted=""
    fi
else
    echo "promises: skipped the bind-mount cases (they need root and mount --bind)"
fi

# --- Symbolic links in a sticky world-writable folder, as the kernel
# follows them: only the user's own, or the folder owner's.
if [ -n "$as_nobody" ]; then
    for case in "planted by another user" "the user's own" "the folder owner's"; do
        rm -rf sticky && mkdir sticky && chmod 1777 sticky
        cp old.txt sticky/victim.txt
        case $case in
            planted*) $as_nobody ln -s victim.txt sticky/report.txt; expected=4 ;;
            *own) chown nobody sticky; ln -s victim.txt sticky/report.txt; expected=0 ;;
            *owner*) chown nobody sticky; $as_nobody ln -s victim.txt sticky/report.txt; expected=0 ;;
        esac
        run -- in.csv sticky/report.txt
        if [ $expected = 4 ]; then
            check "a link $case" 4 '^wgs84rd: Error writing to file: sticky/report.txt: Permission denied$' \
                sticky/victim.txt old.txt sticky
        else
            check "a link $case" 0 '' sticky/victim.txt expected.txt sticky
        fi
        [ -L sticky/report.txt ] || verdict "the link $case stays a link" "it does not"
    done
else
    echo "promises: skipped the sticky-folder links (they need root, setpriv and the user nobody)"
fi

# --- A one-line input: one thread. The pipe stays open, so the process is
# caught waiting for more once its line is out.
if [ -r /proc/self/status ]; then
    rm -rf one && mkdir one
    exec 4<>feed.fifo
    printf '52,5,1\n' >&4
    "$tool" feed.fifo one/out.txt 2>/dev/null 4>&- &
    converter=$!
    wait_for_output $converter one
    threads=$(awk '/^Threads:/ { print $2 }' /proc/$converter/status)
    kill $converter 2>/dev/null; wait $converter 2>/dev/null
    exec 4>&-
    [ "$threads" = 1 ] && verdict "one line, one thread" "" || verdict "one line, one thread" "$threads threads"
fi

echo "promises: $passed passed, $failed failed"
[ "$failed" = 0 ]
