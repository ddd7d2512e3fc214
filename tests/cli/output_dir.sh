#!/bin/sh
# --output-dir DIR INPUT...: each input into DIR under its own name, the
# same bytes as one run each; failing inputs named and the others converted;
# a DIR that would take an input's place refused.  Usage: output_dir.sh PATH-TO-wgs84rd
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0

check() {  # NAME PROBLEM (empty: passed)
    if [ -z "$2" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $1: $2"
        echo "  stderr: $(head -c 400 stderr 2>/dev/null)"
    fi
}

status_is() {  # NAME GOT EXPECTED
    if [ "$2" = "$3" ]; then check "$1" ""; else check "$1" "exit status $2, expected $3"; fi
}

stderr_has() {  # NAME PATTERN
    if grep -Eq -- "$2" stderr; then check "$1" ""; else check "$1" "stderr lacks /$2/"; fi
}

same_as_single_runs() {  # NAME DIR OPTIONS... -- INPUTS...
    name=$1 dir=$2
    shift 2
    options=""
    while [ "$1" != "--" ]; do options="$options $1"; shift; done
    shift
    problem=""
    for input in "$@"; do
        # shellcheck disable=SC2086
        "$tool" $options "$input" single.out 2>/dev/null
        cmp -s single.out "$dir/$(basename "$input")" || problem="$problem $(basename "$input") differs;"
    done
    check "$name" "$problem"
}

# Forty plain inputs of different lengths and line ends, a few at a time
# on three threads.
mkdir in
i=0
while [ $i -lt 40 ]; do
    n=0
    : >"in/log-$i.txt"
    while [ $n -le $i ]; do
        printf '5%d.%d,%d.%d,%d\r\n' $((n % 3 + 1)) $i $((n % 4 + 3)) $n $n >>"in/log-$i.txt"
        n=$((n + 1))
    done
    i=$((i + 1))
done
printf 'no position\n52,5,1' >>in/log-7.txt
"$tool" --threads 3 --output-dir out in/*.txt 2>stderr
status_is "forty inputs" $? 0
same_as_single_runs "forty inputs, each as one run writes it" out -- in/*.txt
stderr_has "a warning names its input" '^wgs84rd: in/log-7\.txt: 1 line\(s\) skipped: no latitude and longitude \(first: line 9\)$'
[ "$(ls -A out | wc -l)" = 40 ]; check "the outputs alone in DIR, no temporary file" "$( [ $? = 0 ] || ls -A out)"

# Good and failing inputs: each failure named, the others converted, the
# highest status.
printf 'lat;lon;name\r\n52,1;5,1;a\r\n"51,9";"4,4";"b"\r\n' >good.csv
printf 'x,y\n1,2\n' >nocolumns.csv
printf '\377\376l\000a\000t\000' >utf16.csv
"$tool" --csv --output-dir mixed good.csv missing.csv nocolumns.csv utf16.csv 2>stderr
status_is "good and failing inputs: the highest status (3: UTF-16 cannot be read)" $? 3
same_as_single_runs "the good input converted all the same" mixed --csv -- good.csv
stderr_has "a missing input named" '^wgs84rd: Error opening file: missing\.csv: No such file or directory$'
stderr_has "columns not found, with the input's name" '^wgs84rd: nocolumns\.csv: No latitude and longitude columns found'
stderr_has "UTF-16, with the input's name" '^wgs84rd: utf16\.csv: The input is UTF-16 text'
[ "$(ls -A mixed)" = good.csv ]; check "no output for a failing input" "$( [ $? = 0 ] || ls -A mixed)"
"$tool" --csv --output-dir mixed good.csv missing.csv 2>stderr
status_is "a missing input among good ones: 1" $? 1

# DIR refused when it holds an input, whatever the spelling; two inputs of
# one name refused; nothing is written then.
cp in/log-1.txt in/log-1.keep
"$tool" --output-dir in in/log-1.txt 2>stderr
status_is "DIR holding the input" $? 2
stderr_has "DIR holding the input, said" '^wgs84rd: in holds the input in/log-1\.txt, which its output would replace$'
(cd in && "$tool" --output-dir ../in log-1.txt 2>../stderr)
status_is "DIR holding the input, spelt another way" $? 2
ln -s in inlink
"$tool" --output-dir inlink in/log-2.txt 2>stderr
status_is "DIR a link to the input's folder" $? 2
cmp -s in/log-1.txt in/log-1.keep; check "the input untouched" "$( [ $? = 0 ] || echo changed)"
mkdir other
cp in/log-3.txt other/log-3.txt
"$tool" --output-dir twice in/log-3.txt other/log-3.txt 2>stderr
status_is "two inputs of one name" $? 2
stderr_has "two inputs of one name, said" 'would both be written to twice/log-3\.txt'
[ ! -e twice ]; check "nothing written for refused inputs" "$( [ $? = 0 ] || echo twice exists)"

# DIR made when missing; one that cannot be made is a write error.
"$tool" --output-dir new/deeper in/log-4.txt 2>stderr
status_is "DIR made with its parents" $? 0
same_as_single_runs "into the new DIR" new/deeper -- in/log-4.txt
"$tool" --output-dir in/log-4.txt/sub in/log-5.txt 2>stderr
status_is "DIR under a file" $? 4
stderr_has "DIR under a file, said" '^wgs84rd: Error writing to file: in/log-4\.txt/sub: '

# GPX in is CSV out: the output is named .csv, not a CSV file called .gpx.
printf '<gpx><wpt lat="52.1551744" lon="5.38720621"/></gpx>' >in/rit.gpx
"$tool" --gpx -q --output-dir tracks in/rit.gpx 2>stderr
status_is "GPX into DIR" $? 0
"$tool" --gpx -q in/rit.gpx single.csv 2>/dev/null
cmp -s tracks/rit.csv single.csv && [ ! -e tracks/rit.gpx ]
check "GPX into DIR: rit.csv, as a single run writes it" "$( [ $? = 0 ] || ls tracks)"

# The arguments.
"$tool" --output-dir out 2>stderr
status_is "no INPUT" $? 2
"$tool" --output-dir out - 2>stderr
status_is "standard input is no file to name an output by" $? 2
"$tool" in/log-1.txt in/log-2.txt three.txt 2>stderr
status_is "three paths without --output-dir" $? 2
stderr_has "three paths, said" '^wgs84rd: too many arguments: three\.txt'

echo "output-dir: $passed passed, $failed failed"
[ "$failed" = 0 ]
