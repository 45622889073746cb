#!/usr/bin/env bash
# The hard disk information screen in a real terminal on emulated disks:
# the S.M.A.R.T. states and last statuses, F9 without a controller command,
# the column kept on re-entry, F10 after the disks changed (the highlight
# staying on its disk), the Fibre
# Channel port box and its absence on SCSI, the detail pages of each kind
# (with and without information pages, SCSI and SATA) and a controller
# without disks.
set -u
console=$(realpath "${1:?usage: diskinfo_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: diskinfo_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# Opens View Hard Disk Info of controller ctl (0 or 1) in a new session.
open_disks() {  # session state ctl [console arguments ...]
    local session=$1 state=$2 ctl=$3
    shift 3
    start "$session" 80 25 "$state" "$console" "$@"
    expect_screen "$session" "Select Controller" "$session: the controller list"
    ((ctl > 0)) && tm send-keys -t "$session" Down
    tm send-keys -t "$session" Enter
    expect_screen "$session" "View Hard Disk Info" "$session: the main menu"
    tm send-keys -t "$session" d
}

leave() {  # session
    tm send-keys -t "$1" Escape
    expect_screen "$1" "View Hard Disk Info" "$1: back in the main menu"
    tm send-keys -t "$1" Escape
    expect_screen "$1" "Select Controller" "$1: back in the controller list"
    quit_yes "$1"
}

# The number of lines the detail page holds: the rows inside its frame,
# and, for a page longer than the screen shows, those scrolled past.
page_rows() {  # session
    screen_of "$1" | awk '/ Hard disk Information / { top = NR; next }
        top && index($0, "└") == 15 { print NR - top - 1; exit }'
}
expect_page() {  # session lines last-line what
    local rows first
    expect_screen "$1" " Hard disk Information " "$4: the detail page"
    rows=$(page_rows "$1")
    if (($2 > rows)); then
        # Scrolled to its end, the page shows its last rows: the first of
        # them is line (lines - rows + 1) of the page.
        first=$(screen_of "$1" | awk '/ Hard disk Information / { getline; print; exit }')
        tm send-keys -t "$1" C-End
        wait_gone "$1" "$first"
    fi
    rows=$(page_rows "$1")
    local shown
    shown=$(screen_of "$1" | awk -v r="$rows" '/ Hard disk Information / { for (i = 0; i < r; i++) { getline; print } exit }')
    [[ $(tail -1 <<<"$shown") == *"$3"* ]] || fail "$4: the page ends with \"$3\"" "$1"
    if (($2 > rows)); then
        local expected_first=$5
        [[ $(head -1 <<<"$shown") == *"$expected_first"* ]] ||
            fail "$4: $2 lines (line $(($2 - rows + 1)) is \"$expected_first\")" "$1"
    else
        (($2 == rows)) || fail "$4: $2 lines, not $rows" "$1"
    fi
    escape_from "$1" " Hard disk Information " "$4: Escape closes the page"
}

state=$(preset diskinfo)
emu "$state" trace on >/dev/null

# --- The list in S.M.A.R.T. mode, then the last status with F9 -----------------
open_disks di "$state" 0
expect_screen di " Chn    ID  Vendor  Product           Rate  Retr./Reass. GrDef. S.M.A.R.T. " "the S.M.A.R.T. headline"
expect_screen di " F9: Last status; F10: Refresh " "the S.M.A.R.T. footer"
expect_screen di " SCSI-A 0   KESTREL KS3607LW         160MB      0/0          0  N/A" "a disk without S.M.A.R.T."
expect_screen di " SCSI-A 1   TALLIS  TL7300UW          10MB     12/3          5  Good" "a good disk with errors"
expect_screen di " SCSI-A 2   MERIDIANMD14600LW           --      0/0          0  Exception!" "a disk with exceptions"
expect_screen di " SATA   B:0 MERIDIANMS2500AS         150MB" "the SATA disk by its label"
expect_screen di " FCAL-* 1   TALLIS  TF14600FC" "the two-path disk marked in its channel"
emu "$state" trace clear >/dev/null
tm send-keys -t di F9
expect_screen di " Chn    ID  Vendor  Product           Rate  Retr./Reass. GrDef. Last Status" "F9: the last-status headline"
expect_screen di " F9: S.M.A.R.T.; F10: Refresh " "the last-status footer"
expect_screen di " SCSI-A 1   TALLIS  TL7300UW          10MB     12/3          5  0x00020003" "the last status"
sleep 0.3
[[ -z $(emu "$state" trace show) ]] || { fail "F9 sends no controller command" di; emu "$state" trace show | head; }
tm send-keys -t di F9
expect_screen di "Exception!" "F9 again: the S.M.A.R.T. column"
tm send-keys -t di F9
expect_screen di "0x00020003" "and the last status once more"

# The column stays as it was left.
tm send-keys -t di Escape
expect_screen di "View Hard Disk Info" "back in the main menu"
tm send-keys -t di d
expect_screen di " F9: S.M.A.R.T.; F10: Refresh " "re-entered in the last-status column"
tm send-keys -t di F9
expect_screen di " F9: Last status; F10: Refresh " "back to S.M.A.R.T."

# --- F10: the disks as they are now ------------------------------------------------
emu "$state" disk 0 0 1 --smart 3 --retries 40 >/dev/null
emu "$state" plug 0 0 5 --now >/dev/null
expect_absent di " SCSI-A 5 " "a new disk waits for F10"
tm send-keys -t di F10
expect_screen di " SCSI-A 1   TALLIS  TL7300UW          10MB     40/3          5  Exception!" "F10: the changed disk"
expect_screen di " SCSI-A 5   KESTREL KS3607LW" "F10: one disk more"

# --- F2: the port box on Fibre Channel, nothing on SCSI --------------------------
tm send-keys -t di C-Home F2
expect_screen di "No extended information available" "F2 on a SCSI disk"
tm send-keys -t di x
expect_gone di "No extended information" "a key closes the box"
tm send-keys -t di C-End F2
expect_screen di "Chn.: FCAL-C  Status: Available" "port A of the two-path disk"
expect_screen di "Chn.: FCAL-D  Status: Available" "port B on the next loop"
expect_screen di "Rev.: A10  Frame Size [Bytes]:   2048" "the revision and frame size"
expect_screen di "World Wide Name: 0x" "the world wide name"
tm send-keys -t di x
expect_gone di "World Wide Name" "a key closes the port box"

# --- The detail pages ------------------------------------------------------------------
tm send-keys -t di C-Home Enter
expect_page di 21 "S.M.A.R.T. status ..: N/A" "a SCSI disk with pages" "Capacity ...........: 34732 MB"
tm send-keys -t di Down Down Enter
expect_page di 21 "S.M.A.R.T. status ..: Drive reported exception!" "the disk with exceptions" "Capacity"
# Below the disk plugged in above: the SATA disk.
tm send-keys -t di Down Down Enter
expect_screen di "Transfer Rate ......: 150.0 MB/s" "the SATA page's rate"
expect_page di 16 "S.M.A.R.T. status ..: Good" "the SATA disk with pages"
emu "$state" fault add --ioctl 0x4A00 --opcode 0x20000061 --status 0xFFFF >/dev/null
tm send-keys -t di Enter
expect_page di 13 "S.M.A.R.T. status ..: Good" "the SATA disk without pages"
emu "$state" fault clear >/dev/null
leave di

# The administrator sees the primary defects.
open_disks da "$state" 0 -ZORADMIN
expect_screen da " SCSI-A 1 " "the list in administrator mode"
tm send-keys -t da Down Enter
expect_screen da "Primary defects ....: 117" "the primary defects"
tm send-keys -t da Escape
leave da

# A controller without disks.
open_disks none "$state" 1
expect_screen none "No Drives found !" "controller 1 has no disks"
tm send-keys -t none x
expect_screen none "View Hard Disk Info" "back in the main menu without a list"
tm send-keys -t none Escape
expect_screen none "Select Controller" "none: back in the controller list"
quit_yes none

# --- F10 keeps the highlight on the same disk while rows move ------------------
moved=$(preset diskinfo)
open_disks mv "$moved" 0
expect_screen mv " SATA   B:0 MERIDIANMS2500AS" "mv: the list"
# The SATA disk (row 3); a disk plugged in before it moves it a row down.
tm send-keys -t mv Down Down Down
emu "$moved" plug 0 0 5 --now >/dev/null
tm send-keys -t mv F10
expect_screen mv " SCSI-A 5   KESTREL KS3607LW" "mv: F10 shows the new disk"
tm send-keys -t mv Enter
expect_screen mv "Transfer Rate ......: 150.0 MB/s" "mv: still the SATA disk after a disk came before it"
escape_from mv " Hard disk Information " "mv: the page closed"
# The last disk (the Fibre Channel one); three disks before it go away.
tm send-keys -t mv C-End
for target in 0 1 5; do emu "$moved" pull 0 0 $target >/dev/null; done
tm send-keys -t mv F10
expect_gone mv " SCSI-A 0 " "mv: F10 drops the pulled disks"
tm send-keys -t mv Enter
expect_screen mv "Name ...............: TALLIS TF14600FC" "mv: still the Fibre Channel disk after disks before it went"
tm send-keys -t mv Escape
leave mv

# --- Firmware 1.18: no information pages ----------------------------------------------
legacy=$(preset legacy)
open_disks lg "$legacy" 0
expect_screen lg " SCSI-A 0   KESTREL KS0907N" "the legacy controller's disks"
tm send-keys -t lg Enter
expect_page lg 18 "S.M.A.R.T. status ..: Good" "a disk without pages" "Capacity"
leave lg

terminal_done
