#!/bin/sh
# The command line on real files: arguments and stdin in; stdout, stderr,
# exit status and files out.  Usage: run.sh PATH-TO-wgs84rd
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0

# expect NAME STATUS STDOUT-PATTERN STDERR-PATTERN -- ARGS...
# Runs the tool with stdin from $stdin (default /dev/null); patterns are
# grep -E expressions ('' means: must be empty).
expect() {
    name=$1 status=$2 out_pattern=$3 err_pattern=$4
    shift 5
    "$tool" "$@" <"${stdin:-/dev/null}" >stdout 2>stderr
    got=$?
    problem=""
    [ "$got" = "$status" ] || problem="exit status $got, expected $status"
    if [ -z "$out_pattern" ]; then [ -s stdout ] && problem="$problem; stdout not empty"
    else grep -Eq -- "$out_pattern" stdout || problem="$problem; stdout lacks /$out_pattern/"; fi
    if [ -z "$err_pattern" ]; then [ -s stderr ] && problem="$problem; stderr not empty"
    else grep -Eq -- "$err_pattern" stderr || problem="$problem; stderr lacks /$err_pattern/"; fi
    verdict "$name" "$problem"
}

verdict() {
    if [ -z "$2" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $1: $2"
        echo "  stdout: $(head -c 300 stdout 2>/dev/null)"
        echo "  stderr: $(head -c 300 stderr 2>/dev/null)"
    fi
}

same_bytes() {  # NAME FILE EXPECTED-FILE
    if cmp -s "$2" "$3"; then verdict "$1" ""; else verdict "$1" "$2 differs from $3"; fi
}

printf '52.1551744,5.38720621,1\n52,5,2\r\n53,6,3\r51,4,-4\n0,0,0' >in.csv
printf '154999.984375, 462999.968750, 1 \r\n128409.898438, 445806.281250, 2 \r\n196139.250000, 557178.875000, 3 \r\n57624.441406, 335406.625000, -4 \r\n-596685.562500, -5693465.000000, 0 \r\n' >expected.txt

expect "converts a file" 0 '' '' -- in.csv out.txt
same_bytes "converted bytes" out.txt expected.txt

stdin=in.csv expect "standard input to standard output" 0 '154999.984375' '' -- - -
same_bytes "stdout bytes equal the file's" stdout expected.txt
stdin=""

expect "one thread" 0 '' '' -- --threads 1 in.csv one.txt
same_bytes "one thread, same bytes" one.txt expected.txt
expect "many threads" 0 '' '' -- --threads=7 in.csv seven.txt
same_bytes "seven threads, same bytes" seven.txt expected.txt

printf 'lat,lon,id\n52,5,1\n\n53\n' >header.csv
expect "skipped lines reported, still success" 0 '' \
    '^wgs84rd: 2 line\(s\) skipped: no latitude and longitude \(first: line 1\)$' -- header.csv header.txt

expect "missing input" 1 '' '^wgs84rd: Error opening file: missing.csv: No such file or directory$' -- missing.csv never.txt
[ -e never.txt ] && verdict "missing input makes no output" "never.txt exists" || verdict "missing input makes no output" ""
mkdir folder
expect "folder as input" 1 '' '^wgs84rd: Error opening file: folder' -- folder never.txt
expect "output folder missing" 4 '' '^wgs84rd: Error writing to file: no/such/out.txt: No such file or directory$' -- in.csv no/such/out.txt
expect "output is a folder" 4 '' '^wgs84rd: Error writing to file: folder' -- in.csv folder
if [ -w /dev/full ]; then
    expect "disk full" 4 '' '^wgs84rd: Error writing to file: /dev/full: No space left on device$' -- in.csv /dev/full
fi
stdin=/ expect "unreadable standard input" 3 '' '^wgs84rd: Error reading file: standard input' -- - out2.txt
stdin=""
[ -e out2.txt ] && verdict "read error makes no output" "out2.txt exists" || verdict "read error makes no output" ""

cp in.csv same.csv
expect "output over the input" 0 '' '' -- same.csv same.csv
same_bytes "output over the input holds the converted lines" same.csv expected.txt

expect "help" 0 '^Usage: wgs84rd ' '' -- --help
expect "help lists exit statuses" 0 '4  the output cannot be written' '' -- -h
expect "version" 0 '^wgs84rd [0-9]+\.[0-9]+' '' -- --version
expect "no arguments" 2 '' '^Usage: wgs84rd ' --
expect "one argument" 2 '' 'INPUT and OUTPUT are both needed' -- in.csv
expect "three arguments" 2 '' 'too many arguments' -- in.csv a b
expect "unknown option" 2 '' 'unknown option --fast' -- --fast in.csv out.txt
expect "bad thread count" 2 '' '--threads takes a number' -- --threads 0 in.csv out.txt
expect "thread count missing" 2 '' '--threads needs a number' -- in.csv out.txt --threads

echo "cli: $passed passed, $failed failed"
[ "$failed" = 0 ]
