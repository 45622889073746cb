#!/usr/bin/env bash
# The Save Information report of the real console on a world whose RAID-5
# member disk failed, then was pulled and put back: the report shows the
# member FAIL, the array failed and the controller's events; the emulator
# holds the alarm on; the disk put back at the member's address waits for
# the controller's scan.
set -u
console=$1
emulator=$2
if [ "$(id -u)" -ne 0 ]; then echo "the console runs for the super user only: skipped"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
state=$work/state.json
report=$work/report.txt
failures=0
check() {  # description command...
    local what=$1
    shift
    if ! "$@"; then echo "FAIL: $what"; failures=$((failures + 1)); fi
}
has_line() { grep -qxF -- "$1" "$report"; }

"$emulator" --state "$state" init --preset default >/dev/null || exit 1
# The preset's alarm is on; silence it so that the failure is seen to switch it on.
sed -i 's/"audibleAlarm": true/"audibleAlarm": false/' "$state"
check "the alarm is off before" grep -q '"audibleAlarm": false' "$state"
said=$("$emulator" --state "$state" fail-disk 0 0 1) || exit 1
check "fail-disk says what it did" [ "$said" = "controller 0 channel 0 target 1: disk failed (logical drive 1, member of array drive 0)" ]
RQDX_DRIVER=$state timeout 60 "$console" "-saveinfo0:$report" >/dev/null 2>&1
check "the report is written" [ -s "$report" ]
check "the array drive failed" has_line "Capacity:         69464 MB        Status:           fail"
check "the member is FAIL at the first failed place" has_line "    Component Status: FAIL/FIRST      Property:         Component"
check "the failed disk's last status" grep -qF "Last Status:      0x00044400" "$report"
check "the member failed event" has_line "Async. event 13: Array Drive 0: Logical Drive 1 failed"
check "the fail state event" has_line "Async. event 14: Array Drive 0: FAIL state entered"
check "the alarm sounds" grep -q '"audibleAlarm": true' "$state"

said=$("$emulator" --state "$state" pull 0 0 1) || exit 1
check "pull says what it did" [ "$said" = "controller 0 channel 0 target 1: disk pulled (logical drive 1, member of array drive 0)" ]
"$emulator" --state "$state" plug 0 0 1 >/dev/null || { echo "FAIL: plug at the pulled member's address"; failures=$((failures + 1)); }
rm -f "$report"
RQDX_DRIVER=$state timeout 60 "$console" "-saveinfo0:$report" >/dev/null 2>&1
check "a pulled member is MISSING" has_line "    Component Status: MISSING/FIRST   Property:         Component"
check "the array is still failed" has_line "Capacity:         69464 MB        Status:           fail"

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
