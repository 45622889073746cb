#!/usr/bin/env bash
# Hot plug from the physical device list in a real terminal (a private tmux
# server): the disk is plugged in with the control program while the
# question shows, with and without the LOCK option (the driver's hot-plug
# switches balanced), both declines, no disk at all, a disk of 520-byte
# sectors, a Fibre Channel loop where the disk logs in at any ID, and the IDs
# of a SATA channel of four ports; each checked on the screen and in the
# emulator's state afterwards.
set -u
console=$(realpath "${1:?usage: hotplug_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: hotplug_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# The device list's last line, then line k of the target choice.
plug_line() {  # session k
    local i
    tm send-keys -t "$1" C-End
    expect_screen "$1" " Plug in new disk (Hot Plug)" "the device list's hot-plug line"
    tm send-keys -t "$1" Enter
    expect_screen "$1" " Select Target ID " "the target choice"
    for ((i = 0; i < $2; ++i)); do tm send-keys -t "$1" Down; done
    tm send-keys -t "$1" Enter
}

# --- A disk plugged in becomes a free disk, with and without LOCK ----------
# The default world's SCSI-A list: four free disks first, then SCSI-A ID 8.
for lock in "" "-lock"; do
    world=$(preset default)
    session=hp${lock:+lock}
    start "$session" 80 25 "$world" "$console" $lock
    if open_advanced "$session" 0 p "Select Physical Drive"; then
        plug_line "$session" 4
        if [ -n "$lock" ]; then
            expect_screen "$session" "YOU MUST NOT DO ANY UNPLUGGING OR PLUGGING ON OTHER CHANNELS" "LOCK: the warning"
        else
            expect_screen "$session" "YOUR SYSTEM MUST HAVE HOT PLUG SUPPORT to do the Hot Plug!" "without LOCK: the support note"
        fi
        expect_screen "$session" "Plug in the new disk at channel SCSI-A, ID 8." "the place"
        expect_state "$world" "hot plug armed at channel 0, ID 8" "the controller waits for the disk"
        emu "$world" plug 0 0 8 --vendor MERIDIAN --product MD30000LW >/dev/null
        tm send-keys -t "$session" y
        expect_screen "$session" "You plugged in the disk MERIDIANMD30000LW , ID 8 at channel SCSI-A." "what arrived"
        tm send-keys -t "$session" y
        expect_gone "$session" "Do you want to use this disk?" "the question closes"
        tm send-keys -t "$session" C-Home
        expect_screen "$session" "SCSI-A 8   0 i MERIDIANMD30000LW" "the new disk in the list"
        expect_state "$world" "hot plug idle" "hot plug ended"
        expect_state "$world" "MERIDIAN MD30000LW" "the disk is in the channel"
        if [ -n "$lock" ]; then
            expect_state "$world" "entry on/off 1/1)" "the driver was switched on and off again"
        else
            expect_no_state "$world" "driver hot plug:" "without LOCK the driver is not told"
        fi
        leave_and_quit "$session"
    fi
done

# --- Declines, no disk, 520-byte sectors ------------------------------------
world=$(preset default)
start hpno 80 25 "$world" "$console"
if open_advanced hpno 0 p "Select Physical Drive"; then
    # No to the plug-in question: hot plug ends, nothing rescanned.
    plug_line hpno 4
    expect_screen hpno "Plug in the new disk at channel SCSI-A, ID 8." "the plug-in question"
    emu "$world" trace on >/dev/null
    emu "$world" trace clear >/dev/null
    tm send-keys -t hpno n
    expect_gone hpno "Plug in the new disk" "declined"
    expect_state "$world" "hot plug idle" "declining the question ends hot plug"
    expect_not_sent "$world" 0x10010002 "declining the question rescans nothing"

    # No to the disk that arrived: hot plug ends, the disk stays out of any drive.
    plug_line hpno 4
    expect_screen hpno "Plug in the new disk at channel SCSI-A, ID 8." "asked again"
    emu "$world" plug 0 0 8 >/dev/null
    tm send-keys -t hpno y
    expect_screen hpno "Do you want to use this disk? (Y/N)" "the disk question"
    emu "$world" trace clear >/dev/null
    tm send-keys -t hpno n
    expect_gone hpno "Do you want to use this disk?" "declined"
    expect_state "$world" "hot plug idle" "declining the disk ends hot plug"
    expect_sent "$world" 0x10010002 "declining the disk rescans the controller"

    # Nothing plugged in at ID 9 (line 5): the check finds no disk.
    plug_line hpno 5
    expect_screen hpno "Plug in the new disk at channel SCSI-A, ID 9." "ID 9"
    tm send-keys -t hpno y
    expect_screen hpno "Disk not found !" "no disk"
    tm send-keys -t hpno Enter
    expect_state "$world" "hot plug idle" "the failed check ends hot plug"

    # A disk of 520-byte sectors is refused.
    plug_line hpno 5
    expect_screen hpno "Plug in the new disk at channel SCSI-A, ID 9." "ID 9 again"
    emu "$world" plug 0 0 9 --sector-size 520 >/dev/null
    tm send-keys -t hpno y
    expect_screen hpno "Sorry: The capacity of the" "the 520-byte disk"
    tm send-keys -t hpno Enter
    expect_state "$world" "hot plug idle" "refused, hot plug ended"
    leave_and_quit hpno
fi

# --- A Fibre Channel loop: the disk logs in at any ID -----------------------
world=$(preset wide)
start hpfc 80 25 "$world" "$console"
if open_advanced hpfc 0 p "Select Physical Drive"; then
    tm send-keys -t hpfc C-End Enter
    expect_screen hpfc " Select ID " "the SATA controller's target choice"
    expect_screen hpfc "C:* (any)" "the loop's line"
    tm send-keys -t hpfc C-End Enter
    expect_screen hpfc "Plug in the new disk at channel" "the loop's question"
    expect_state "$world" "hot plug armed at channel 2, any ID" "the loop waits for a disk at any ID"
    emu "$world" plug 0 2 33 --vendor MERIDIAN --product MF30000FC >/dev/null
    tm send-keys -t hpfc y
    expect_screen hpfc "You plugged in the disk MERIDIANMF30000FC , ID C:33" "the ID the disk logged in at"
    tm send-keys -t hpfc y
    expect_gone hpfc "Do you want to use this disk?" "taken"
    expect_state "$world" "hot plug idle" "hot plug ended"
    expect_state "$world" "MERIDIAN MF30000FC" "the loop disk is in the channel"
    leave_and_quit hpfc
fi

# --- A SATA channel of more than one port offers IDs 0 to 3 -------------------
world=$(preset devices)
start hpsata 80 25 "$world" "$console"
if open_advanced hpsata 1 p "Select Physical Drive"; then
    tm send-keys -t hpsata C-End Enter
    expect_screen hpsata " Select Target ID " "the target choice"
    expect_screen hpsata "Channel: FCAL-A  ID: * (any)" "a loop's line"
    expect_screen hpsata "Channel: SATA  ID: 3 " "the channel's last ID"
    expect_absent hpsata "Channel: SATA  ID: 4 " "no ID past the four ports"
    escape_from hpsata " Select Target ID " "Escape chooses nothing"
    leave_and_quit hpsata
fi

terminal_done
