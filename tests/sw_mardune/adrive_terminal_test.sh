#!/usr/bin/env bash
# The array drive list and the creation of array drives in a real terminal (a
# private tmux server) with the strict maintenance mode on: the list of the
# default world, RAID-5 with its stripe, size and destructive build, RAID-0,
# RAID-1 and RAID-10 arrays, the host-size fix of F9 with its maintenance
# bracket retried once, and refused maintenance modes; each checked on the
# screen and in the emulator's state afterwards.
set -u
console=$(realpath "${1:?usage: adrive_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: adrive_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# Marks the drives at the list positions given (the first becomes the master)
# and ends the selection.
select_drives() {  # session position ...
    local session=$1 at=0 p
    shift
    tm send-keys -t "$session" C-Home
    for p in "$@"; do
        while ((at < p)); do
            tm send-keys -t "$session" Down
            at=$((at + 1))
        done
        tm send-keys -t "$session" Space
    done
    tm send-keys -t "$session" Enter
}

# --- The list of the default world --------------------------------------------
listed=$(strict_preset default)
start list 80 25 "$listed" "$console"
if open_advanced list 0 a "Select Array Drive"; then
    expect_screen list "  0   RAID5    ready         RW         69464 MB  RAID-5    Host  0" "the RAID-5 array"
    expect_screen list "  7   RAID10   ready" "the RAID-10 array"
    expect_screen list "  12  RAID0    ready" "the RAID-0 array"
    expect_screen list "  5   MIRROR   ready         RW         70006 MB  RAID-1    Host  5" "the mirror that stands alone"
    expect_absent list "  9   MIRROR" "no mirror inside an array"
    expect_screen list "   Create new Array Drive" "the create line"
    expect_screen list "F4: Drive Information, F5: Identify Drive, F10: Refresh" "the footer"
    # F4 on the RAID-10 array: its mirrors; F4 again on a mirror: its drives.
    goto_line list 1
    tm send-keys -t list F4
    expect_screen list "RAID 1/Logical Drive(s)" "the array's components"
    expect_screen list "  7   MIRROR   ready" "a mirror of the array"
    tm send-keys -t list F4
    expect_screen list "─ Logical Drives ─" "the mirror's components"
    expect_screen list "  7            ok" "the mirror's first drive"
    escape_from list "─ Logical Drives ─" "Escape leaves the mirror's components"
    escape_from list "RAID 1/Logical Drive(s)" "and the array's"
    # F9 does nothing without ARRAYRESIZE: the Down behind it moves the bar;
    # F10 reads the lists again.
    expect_bar list "   7   RAID10" "the bar on the RAID-10 array"
    tm send-keys -t list F9
    tm send-keys -t list Down
    expect_bar list "   12  RAID0" "the key behind F9 reaches the list"
    expect_absent list "Inconsistent Host Drive size" "F9 needs ARRAYRESIZE"
    tm send-keys -t list F10
    expect_screen list "  0   RAID5    ready" "F10 keeps the list"
    leave_and_quit list
else
    fail "the array drive list did not open" list
fi

# --- RAID-5 with stripe, size and destructive build ------------------------------
raid5=$(strict_preset unbuilt)
start raid5 80 25 "$raid5" "$console" -destructive
if open_advanced raid5 0 a "Select Array Drive"; then
    tm send-keys -t raid5 C-End Enter
    expect_screen raid5 "Select Drives" "the drive selection"
    expect_screen raid5 "SPACE: Select/deselect drive, F4: Select master, ENTER: End selection" "its footer"
    select_drives raid5 0 1 2
    expect_screen raid5 "Choose Type" "the RAID levels"
    tm send-keys -t raid5 Enter
    expect_screen raid5 "Strip. Size" "the stripe sizes"
    tm send-keys -t raid5 Up Enter
    expect_screen raid5 "Choose Build Type" "the build types"
    tm send-keys -t raid5 Down Enter
    expect_screen raid5 "If you reset the system during the Destructive Build," "the destructive build's warning"
    tm send-keys -t raid5 x
    expect_screen raid5 "Do you want to create a Array Drive from the selected drives ?" "the creation question"
    tm send-keys -t raid5 y
    expect_screen raid5 "Drive Size (1..69464 MB): 69464" "the array's size"
    tm send-keys -t raid5 S-DC 6 0 0 0 0 Enter
    expect_gone raid5 "Drive Size" "the size taken"
    tm send-keys -t raid5 F10
    expect_screen raid5 "  0   RAID5    build         RW         60000 MB  RAID-5" "the new array in the list after F10"
    expect_state "$raid5" "array drive 0: RAID-5" "a RAID-5 array"
    expect_state "$raid5" "members 0 1 2, hot fix -, 60000 MB" "of the chosen size"
    expect_state "$raid5" "stripe 64 KB" "and stripe"

    # RAID-0 over two drives of different channels.
    tm send-keys -t raid5 C-End Enter
    expect_screen raid5 "Select Drives" "the selection again"
    select_drives raid5 0 1
    expect_screen raid5 "Choose Type" "the RAID levels for two drives"
    tm send-keys -t raid5 0
    expect_screen raid5 "Strip. Size" "the stripe sizes"
    tm send-keys -t raid5 Enter
    expect_screen raid5 "Do you want to create a Array Drive from the selected drives ?" "the creation question"
    tm send-keys -t raid5 y
    expect_screen raid5 "Drive Size (1..69464 MB)" "the RAID-0 size"
    tm send-keys -t raid5 Enter
    expect_gone raid5 "Drive Size" "the size taken"
    expect_state "$raid5" "RAID-0" "a RAID-0 array"
    leave_and_quit raid5
else
    fail "the array drive list did not open" raid5
fi

# --- The warnings of the selection; a cluster of running nodes ----------------------
warned=$(strict_preset unbuilt)
start warned 80 25 "$warned" "$console"
if open_advanced warned 0 a "Select Array Drive"; then
    tm send-keys -t warned C-End Enter
    expect_screen warned "Select Drives" "the drive selection"
    # Drive 6 carries the controller's first host drive.
    goto_line warned 6
    tm send-keys -t warned Space
    expect_screen warned "WARNING: This drive holds the first Host Drive of the controller" "the boot drive is asked about"
    tm send-keys -t warned y
    expect_screen warned "No information on partitions available," "its table cannot be read"
    tm send-keys -t warned x
    expect_screen warned "WARNING: This drive contains a valid partition table" "the partition warning"
    tm send-keys -t warned n
    expect_gone warned "valid partition table" "no"
    expect_screen warned "  6   " "the drive's line"
    expect_absent warned "M  6 " "leaves the drive unchosen"
    tm send-keys -t warned Space
    expect_screen warned "WARNING: This drive holds the first Host Drive" "asked again"
    tm send-keys -t warned y
    tm send-keys -t warned x
    expect_screen warned "valid partition table" "the partition warning again"
    tm send-keys -t warned y
    expect_screen warned "M  6            ready" "yes to both: the drive is the master"
    # Drive 5 lies on a disk of the older format, drive 6 does not.
    goto_line warned 5
    tm send-keys -t warned Space
    expect_screen warned "You are selecting Drives with old and new disk drive format." "old and new formats do not mix"
    tm send-keys -t warned x
    expect_screen warned "   5            ready" "drive 5 stays unchosen"
    # A mirror of a slave smaller than its master cannot be made.
    goto_line warned 0
    tm send-keys -t warned Space Enter
    expect_screen warned "Choose Type" "the RAID levels"
    tm send-keys -t warned 1
    expect_screen warned "The capacity of at least" "the slave is too small"
    tm send-keys -t warned x
    expect_gone warned "The capacity of at least" "a key closes it"
    expect_absent warned "Do you want to create a RAID 1 drive" "nothing more is asked"
    expect_no_state "$warned" "mirror drive" "no mirror made"
    leave_and_quit warned
else
    fail "the array drive list did not open" warned
fi

cluster=$(strict_preset cluster)
start cluster 80 25 "$cluster" "$console"
if open_advanced cluster 0 a "Select Array Drive"; then
    tm send-keys -t cluster C-End Enter
    expect_screen cluster "Creation of new Host Drives is not allowed" "no creation among nodes"
    tm send-keys -t cluster x
    expect_gone cluster "Select Array Drive" "the list closes"
    leave_and_quit cluster
else
    fail "the cluster's array drive list did not open" cluster
fi

# --- RAID-1 and RAID-10 --------------------------------------------------------------
mirrored=$(strict_preset unbuilt)
start mirror 80 25 "$mirrored" "$console"
if open_advanced mirror 0 a "Select Array Drive"; then
    tm send-keys -t mirror C-End Enter
    select_drives mirror 0 3
    expect_screen mirror "Choose Type" "the RAID levels"
    tm send-keys -t mirror 1
    expect_screen mirror "Do you want to create a RAID 1 drive from the selected disk(s) ? (Y/N)" "the mirror question"
    tm send-keys -t mirror y
    expect_gone mirror "RAID 1 drive" "the mirror is made"
    expect_state "$mirrored" "mirror drive 0:" "a RAID-1 drive"
    expect_state "$mirrored" "components 0 3" "of the master and its slave"

    tm send-keys -t mirror C-End Enter
    select_drives mirror 0 1 2 3
    expect_screen mirror "Choose Type" "the RAID levels for four drives"
    tm send-keys -t mirror d
    expect_screen mirror "Strip. Size" "the stripe sizes"
    tm send-keys -t mirror Enter
    expect_screen mirror "Do you want to create a Array Drive from the selected drives ?" "the creation question"
    tm send-keys -t mirror y
    expect_gone mirror "Do you want to create" "the RAID-10 is made"
    expect_state "$mirrored" "RAID-10" "a RAID-10 array"
    leave_and_quit mirror
else
    fail "the array drive list did not open" mirror
fi

# --- The host-size fix --------------------------------------------------------------
fixed=$(strict_preset unbuilt)
# The first maintenance request is refused: the bracket ends the controller's
# mode and tries once more.
emu "$fixed" fault add --ioctl 0x4A00 --opcode 0x72 --status 0x0F --once >/dev/null
start fix 80 25 "$fixed" "$console" -arrayresize
if open_advanced fix 0 a "Select Array Drive"; then
    expect_screen fix "  8   RAID5    ready         RW         34732 MB  RAID-5    Host  8" "the array with its short host drive"
    goto_line fix 0
    tm send-keys -t fix F9
    expect_screen fix "Inconsistent Host Drive size detected." "F9 finds the mismatch"
    tm send-keys -t fix x
    expect_screen fix "Fix Host Drive size" "the fix menu"
    tm send-keys -t fix Down Enter
    expect_screen fix "Host Drive table will be changed." "the fix is asked"
    tm send-keys -t fix y
    expect_gone fix "Host Drive table will be changed." "the fix is made"
    expect_absent fix "Could not enter Maintenance Mode." "the second try passes"
    expect_state "$fixed" "host drive 8: on drive 8 from sector 0, 17366 MB" "the host drive stays"
    expect_state "$fixed" "on drive 8 from sector 35566480, 17366 MB" "the free space is a host drive"
    goto_line fix 0
    expect_bar fix "   8   RAID5" "the bar on the fixed array"
    tm send-keys -t fix F9
    tm send-keys -t fix Down
    expect_bar fix "   Create new Array Drive" "the key behind F9 reaches the list"
    expect_absent fix "Inconsistent Host Drive size detected." "nothing to fix any more"
    leave_and_quit fix
else
    fail "the array drive list did not open" fix
fi

refused=$(strict_preset unbuilt)
emu "$refused" fault add --ioctl 0x4A00 --opcode 0x72 --status 0x0F >/dev/null
start refused 80 25 "$refused" "$console" -arrayresize
if open_advanced refused 0 a "Select Array Drive"; then
    goto_line refused 0
    tm send-keys -t refused F9
    expect_screen refused "Inconsistent Host Drive size detected." "the mismatch"
    tm send-keys -t refused x Enter
    expect_screen refused "Host Drive table will be changed." "the fix is asked"
    tm send-keys -t refused y
    expect_screen refused "Could not enter Maintenance Mode." "refused twice"
    tm send-keys -t refused x
    expect_state "$refused" "host drive 8: on drive 8 from sector 0, 17366 MB" "the host drive unchanged"

    tm send-keys -t refused C-End Enter
    select_drives refused 0 1 2
    tm send-keys -t refused Enter
    expect_screen refused "Strip. Size" "the stripe sizes"
    tm send-keys -t refused Enter
    expect_screen refused "Do you want to create a Array Drive" "the creation question"
    tm send-keys -t refused y
    expect_screen refused "Could not enter Maintenance Mode." "the creation is refused"
    tm send-keys -t refused x
    expect_no_state "$refused" "array drive 0:" "no array made"
    leave_and_quit refused
else
    fail "the array drive list did not open" refused
fi

terminal_done
