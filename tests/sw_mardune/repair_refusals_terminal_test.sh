#!/usr/bin/env bash
# Repair Array Drives in a real terminal (a private tmux server) with the
# strict maintenance mode on, while the controller refuses one of the
# repair's steps: each refusal shows its message and the drives stay as
# they were in the emulator's state. Then the patch keys on an ERROR line.
set -u
console=$(realpath "${1:?usage: repair_refusals_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: repair_refusals_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

refuse() {  # state opcode once|always
    local once=
    [ "$3" = once ] && once=--once
    emu "$1" fault add --ioctl 0x4A00 --opcode "$2" --status 6 $once >/dev/null
}

# --- The missing hot fix replaced from a free disk, one step refused ------------------
# The hotfix world's free disks are initialised: the refused preparation
# of one that is not is a case of the in-memory screen tests.
# opcode|once or always (a refused maintenance mode is tried twice)|text shown
hot_fix_cases=(
    "0x72|always|Could not enter Maintenance Mode."
    "0x0E|once|Error: Controller returned error code"
    "0x10000015|once|Error: Controller returned error code"
)
# The drives, their columns closed up (a longer name widens them all).
drives_tight() { drives_of "$1" | tr -s ' '; }
n=0
for case in "${hot_fix_cases[@]}"; do
    IFS='|' read -r opcode mode text <<<"$case"
    session=hotfix$((n++))
    state=$(strict_preset hotfix)
    before=$(drives_tight "$state")
    start "$session" 80 25 "$state" "$console"
    open_repair "$session" " 1 missing Private HotFix Drives" || continue
    expect_screen "$session" "  0  RAID5     RAID-5   missing HotFix" "$opcode: the missing hot fix line"
    refuse "$state" "$opcode" "$mode"
    tm send-keys -t "$session" Enter
    expect_screen "$session" "Array Drive 'RAID5' is missing Hot Fix Drive 3." "$opcode: M3104"
    tm send-keys -t "$session" y
    expect_screen "$session" "Select Drive to be added" "$opcode: the free disks"
    tm send-keys -t "$session" Enter
    expect_screen "$session" "Do you want to add the drive to the array ? (Y/N)" "$opcode: M3008"
    tm send-keys -t "$session" y
    expect_screen "$session" "$text" "$opcode: the refusal"
    tm send-keys -t "$session" x
    expect_screen "$session" "  0  RAID5     RAID-5   missing HotFix" "$opcode: the drive is still to repair"
    emu "$state" fault clear >/dev/null
    expect_state "$state" "components 0:ok 1:ok 2:ok hot fix 3:missing" "$opcode: the array still misses its hot fix"
    if [ "$opcode" = 0x10000015 ]; then
        # The new drive was made before the array refused it; it stays a free drive.
        expect_state "$state" "logical drive 7: disk ready, disks 0:4," "$opcode: the new drive"
        [ "$before" = "$(drives_tight "$state" | grep -v " drive 7:")" ] ||
            { echo "FAIL: $opcode: the drives changed beyond the new one"; failures=$((failures + 1)); }
    else
        [ "$before" = "$(drives_tight "$state")" ] ||
            { echo "FAIL: $opcode: the drives changed"; diff <(echo "$before") <(drives_tight "$state"); failures=$((failures + 1)); }
    fi
    expect_no_state "$state" "enclosure held" "$opcode: the lock is released"
    cancel_repair "$session"
    leave_and_quit "$session"
done

# --- The degraded world: the failed member's disk list, the mirror's, the alarm -------
sick=$(strict_preset degraded)
before=$(drives_of "$sick")
start sick 80 25 "$sick" "$console"
if open_repair sick " 3 Array Drives in FAIL state"; then
    expect_screen sick "  6  RAID5     RAID-5   fail" "the array that misses a member"
    # Without its member-disk list the pulled member's place is unknown:
    # nothing is asked, the list stays.
    refuse "$sick" 0x10000032 once
    # The Down behind Enter moves the bar only once Enter was read and
    # asked nothing; Up takes it back.
    goto_line sick 1
    tm send-keys -t sick Enter
    tm send-keys -t sick Down
    expect_bar sick "  13  MIRROR    RAID-1   fail" "0x10000032: the key behind Enter reaches the list"
    expect_absent sick "Do you want to replace it? (Y/N)" "0x10000032: no question"
    expect_screen sick "  6  RAID5     RAID-5   fail" "0x10000032: the list again"
    tm send-keys -t sick Up
    expect_bar sick "   6  RAID5     RAID-5   fail" "0x10000032: the bar back on the array"
    # Read again, the list tells the place.
    tm send-keys -t sick Enter
    expect_screen sick "The Physical Disk at channel SCSI-B, ID 1 failed." "M3035 once the list is read"
    tm send-keys -t sick n
    expect_screen sick "Select Drive to repair" "no keeps the list"
    # The mirror's member-disk list refused: a new disk is chosen instead.
    refuse "$sick" 0x6F once
    goto_line sick 2
    tm send-keys -t sick Enter
    expect_screen sick "Missing Disk could not be identified." "0x6F: M5053"
    tm send-keys -t sick x
    expect_screen sick "Select Drive to be added" "0x6F: the candidates"
    tm send-keys -t sick Escape
    expect_screen sick " 13  MIRROR    RAID-1   fail" "0x6F: the mirror is still to repair"
    # The alarm refuses to go off: the footer stays, the next F4 succeeds.
    # The Down behind the refused F4 moves the bar only once F4 was read.
    refuse "$sick" 0x17 once
    tm send-keys -t sick F4
    tm send-keys -t sick Down
    expect_bar sick "   3  RAID5     RAID-5   error" "0x17: the key behind F4 reaches the list"
    expect_stays sick "F4: Disable Alarm" "0x17: the alarm footer stays"
    expect_state "$sick" "settings: alarm on" "0x17: the alarm sounds on"
    tm send-keys -t sick F4
    expect_gone sick "F4: Disable Alarm" "F4 without the refusal"
    expect_state "$sick" "settings: alarm off" "the alarm is off"
    cancel_repair sick
    leave_and_quit sick
fi
[ "$before" = "$(drives_of "$sick")" ] || { echo "FAIL: the degraded world's drives changed"; failures=$((failures + 1)); }

# --- F14 (Shift+F2 here) on an ERROR line patches the array; no leaves it -----------------
patch=$(strict_preset maintenance)
start patch 80 25 "$patch" "$console"
if open_repair patch " 1 Array Drives in ERROR state"; then
    expect_screen patch " 11  RAID5     RAID-5   error" "the ERROR line"
    tm send-keys -t patch S-F2
    expect_screen patch "It is possible to patch the Array state to IDLE/BUILD !" "F14 asks for the patch"
    tm send-keys -t patch n
    expect_screen patch " 11  RAID5     RAID-5   error" "no leaves the line"
    expect_state "$patch" "array drive 11: RAID-5 error" "no leaves the array"
    tm send-keys -t patch S-F2
    expect_screen patch "It is possible to patch the Array state to IDLE/BUILD !" "F14 again"
    tm send-keys -t patch y
    # The lists are made again: nothing is left to repair and the screen ends.
    expect_gone patch "Select Drive to repair" "the patched array leaves the list"
    expect_screen patch "Advanced Setup" "back in the main menu"
    expect_state "$patch" "array drive 11: RAID-5 idle" "the array is patched"
    expect_state "$patch" "components 11:ok 12:ok 13:ok" "its members are whole again"
    leave_and_quit patch
fi

terminal_done
