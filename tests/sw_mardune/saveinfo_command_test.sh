#!/usr/bin/env bash
# mardune -saveinfo on the default world, as an operator runs it: a report
# file per controller that is valid UTF-8, whose keys never run into their
# values, and that shows the mirrors' names and the SATA disks' rates.
set -u
console=$(realpath "${1:?usage: saveinfo_command_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: saveinfo_command_test.sh <mardune> <rqdxemu>}")
if [ "$(id -u)" -ne 0 ]; then
    echo "the console runs for the super user only: skipped"
    exit 77
fi
command -v iconv >/dev/null || { echo "iconv is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$emulator" --state "$work/state.json" init --preset default >/dev/null || exit 1

failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
has_line() {  # file line what
    grep -qxF -- "$2" "$1" || fail "$3: no line \"$2\" in $(basename "$1")"
}

for controller in 0 1; do
    report="$work/report$controller.txt"
    RQDX_DRIVER="$work/state.json" "$console" "-saveinfo$controller:$report" >"$work/out" 2>&1 </dev/null
    status=$?
    [ "$status" -eq 0 ] || fail "-saveinfo$controller ended with $status: $(cat "$work/out")"
    [ -s "$report" ] || { fail "-saveinfo$controller wrote no report"; continue; }
    iconv -f UTF-8 -t UTF-8 "$report" >/dev/null 2>&1 || fail "report $controller is not valid UTF-8"
    # A key ends in a colon and a blank; only a time (12:34) or a SATA label (A:0) has more after a colon.
    if bad=$(grep -nE ':[^ ]' "$report" | grep -vE '^[0-9]+:Date/Time:|[A-Z]:[0-9]'); then
        fail "report $controller has keys run into values: $bad"
    fi
done
has_line "$work/report0.txt" "Name:             MIRROR          Attributes:       RW " "the mirror's name"
has_line "$work/report0.txt" "Synchr. Transfer: Yes (320.0 MB/s) Disconnect:      On" "a full first value"
has_line "$work/report1.txt" "Transfer Rate:    Yes (150.0 MB/s)" "the SATA disks' rate"
has_line "$work/report1.txt" "Read Cache:       On              Write Cache:      On" "the SATA disks' caches"

if ((failures)); then
    echo "$failures report check(s) failed"
    exit 1
fi
echo "report checks passed"
