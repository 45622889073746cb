#!/usr/bin/env bash
# The host drive screens in a real terminal (a private tmux server) with the
# strict maintenance mode on: the list of the hosts world with a line for
# each kind of drive, the drive view, the menu's refusals for cluster drives,
# renaming, the cluster type, transaction tracking and the write-back cache,
# removal with and without the partition check, swap and merge, the boot
# code, and the Auto Hot Plug view of failed and pulled members; each checked
# on the screen and in the emulator's state afterwards.
set -u
console=$(realpath "${1:?usage: hdrive_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: hdrive_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# The line of a host drive in the list in front (0 the first), found by its
# number on the screen; polled, since the list may still be under a box that
# is closing.
line_of() {  # session host
    local deadline=$((SECONDS + 20)) at
    while ((SECONDS < deadline)); do
        at=$(screen_of "$1" | awk -v n="$2" '
            listed { if ($0 ~ ("^ │   " n " ")) { print at; exit } at++ }
            /No\. Name/ { listed = 1; at = 0 }')
        [[ -n $at ]] && { echo "$at"; return 0; }
        sleep 0.05
    done
    echo "FAIL: host drive $2 is not in the list" >&2
    echo 0
}

# The emulator's line of a host drive shows the text, or does not (a line
# "host drive N: ..." of controller 0's drives); polled.
expect_host() {  # state number text what [absent]
    local deadline=$((SECONDS + 20)) line
    while ((SECONDS < deadline)); do
        line=$(emu "$1" show | grep -m1 -E "^    host drive $2: ")
        if [[ -z ${5:-} ]]; then grep -qF -- "$3" <<<"$line" && return 0; else grep -qF -- "$3" <<<"$line" || return 0; fi
        sleep 0.05
    done
    echo "FAIL: $4: host drive $2 reads \"$line\""
    failures=$((failures + 1))
}

# Opens the host drive menu of a host drive of the list in front.
open_menu() {  # session host
    goto_line "$1" "$(line_of "$1" "$2")"
    tm send-keys -t "$1" Enter
    wait_for "$1" "─ Host Drive ─"
}

# A session on the Host Drive list of controller n of a state, the console
# started with the options given.
host_list() {  # session state controller [options ...]
    local session=$1 state=$2 controller=$3
    shift 3
    start "$session" 80 25 "$state" "$console" "$@"
    open_advanced "$session" "$controller" h "Select Host Drive"
}

# --- The list, the view and the keys ------------------------------------------
listed=$(strict_preset hosts)
if host_list list "$listed" 0; then
    while IFS='|' read -r text what; do
        expect_screen list "$text" "$what"
    done <<'EOF'
   2   SPLIT-AA ready         RW         23154 MB  RAID-5    Array   2 1/3|the first of three on an array
   7   SPLIT-CC ready         RW         23154 MB  RAID-5    Array   2 3/3|the last of them
   8            ready         RW         34732 MB  RAID-1/Clu RAID-1  8|a cluster drive on a mirror
   10  CHAIN-10 ready         RW        140013 MB  Chain     Logic. 10|a chain
   11           ready         RO        140013 MB  RAID-0    Array  11|a write-protected drive
   16           ready         RW        138929 MB  RAID-10   Array  16|a RAID-10 array
   24           ready         offline    34732 MB  RAID-5    Array  24|an offline array
   27           build         RW         34732 MB  RAID-5    Array  27|a building array
   30  UNLISTED ready         RW           100 MB  Disk/Clu  RAID-1  8|the drive only the controller's list has
   33           ready         RW         17366 MB  Disk/Pri  Logic. 33|another controller's private drive
   Create new Host Drive|the creation line with free numbers
 F4: Drive Information, F5: Identify Drive, F10: Refresh |the footer
EOF
    # F4: the drive underneath, numbered by its logical drive.
    goto_line list "$(line_of list 5)"
    tm send-keys -t list F4
    expect_screen list "─ Array/Logical Drive ─" "the drive view"
    expect_screen list "  2   RAID5    ready         RW         69464 MB  RAID-5    Host  2" "the array under it"
    tm send-keys -t list F5
    expect_screen list "  2   RAID5    ready" "F5 lets the disks identify themselves"
    escape_from list "─ Array/Logical Drive ─" "Escape leaves the view"
    tm send-keys -t list F5 F10
    expect_screen list "   5   SPLIT-BB ready" "F5 and F10 keep the list"
    # Cluster drives of other controllers and nodes.
    open_menu list 31
    expect_screen list "Cluster Drive mounted on a remote controller!" "M5036"
    tm send-keys -t list x
    expect_gone list "mounted on a remote controller" "the menu does not open"
    expect_absent list "─ Host Drive ─" "no menu for a remotely mounted drive"
    goto_line list "$(line_of list 33)"
    tm send-keys -t list Enter
    expect_screen list "with the serial number 0x00E20C41 !" "M5035"
    tm send-keys -t list x
    expect_screen list "Cluster Type (Priv./remote)" "the menu follows the warning"
    escape_from list "Cluster Type (Priv./remote)" "Escape closes the host drive menu"
    open_menu list 32
    tm send-keys -t list c
    expect_screen list "Currently another cluster node has configuration access" "M4045"
    tm send-keys -t list x
    open_menu list 8
    tm send-keys -t list r
    expect_screen list "More than one Controller is accessing the Drive," "M5066 for a shared drive"
    tm send-keys -t list x
    # The creation is refused where several nodes work.
    goto_line list 16
    tm send-keys -t list Enter
    expect_screen list "Creation of new Host Drives is not allowed" "M5059"
    tm send-keys -t list x
    expect_screen list "Advanced Setup" "the list ends after M5059"
    leave_and_quit list
else
    fail "the host drive list did not open" list
fi

# --- Rename, cluster type, transaction tracking, write-back cache -------------
edited=$(strict_preset hosts)
if host_list edit "$edited" 0; then
    open_menu edit 10
    tm send-keys -t edit c
    wait_for edit "Name: "
    tm send-keys -t edit S-DC " BAD" Enter
    expect_screen edit "Error: ' BAD' is no valid drive name!" "M4050"
    tm send-keys -t edit x
    open_menu edit 10
    tm send-keys -t edit c
    wait_for edit "Name: "
    tm send-keys -t edit S-DC "RENAMED" Enter
    expect_state "$edited" '"RENAMED"' "the name reaches the controller without a lock"
    expect_screen edit "   10  RENAMED  ready" "the list shows the new name"
    # F9: write protection.
    open_menu edit 10
    tm send-keys -t edit F9
    expect_screen edit "Do you want to set the Host Drive to 'write protected'? (Y/N)" "M3067"
    tm send-keys -t edit y
    expect_host "$edited" 10 "write-protected, write-back off" "F9 sets the write protection"
    expect_screen edit "   10  RENAMED  ready         RO" "the list reads RO"
    # A disk on a channel that is no cluster channel.
    open_menu edit 20
    tm send-keys -t edit u
    expect_screen edit "Clustering is not enabled for the channel(s)" "M4036"
    tm send-keys -t edit x
    tm send-keys -t edit p
    expect_host "$edited" 20 "private local drive" "private local"
    # A destructive build forbids the change.
    open_menu edit 27
    tm send-keys -t edit u
    expect_screen edit "Changing the Cluster Type during a Destructive Build" "M5072"
    tm send-keys -t edit x
    # The RAID-0 array becomes a cluster drive with transaction tracking.
    open_menu edit 11
    tm send-keys -t edit u
    wait_for edit "Private local"
    tm send-keys -t edit c
    expect_screen edit "Enable Transaction Tracking? (Y/N)" "M3113"
    tm send-keys -t edit y
    expect_host "$edited" 11 "write-protected, write-back off" "no write-back cache on the new cluster drive"
    expect_host "$edited" 11 "cluster drive" "a cluster drive"
    # Tracking off on an array warns first; the write-back cache asks.
    open_menu edit 13
    tm send-keys -t edit t
    wait_for edit "On"
    tm send-keys -t edit Up Enter
    expect_screen edit "WARNING: Transaction Tracking assures data/parity consistency" "M5065"
    tm send-keys -t edit x
    expect_host "$edited" 13 "write-back off, tracking off" "tracking off"
    open_menu edit 13
    tm send-keys -t edit w
    wait_for edit "Off"
    tm send-keys -t edit Down Enter
    expect_screen edit "Do you really want to turn on the write back cache?" "M3114"
    tm send-keys -t edit y
    expect_host "$edited" 13 "write-back off" "the write-back cache on" absent
    expect_host "$edited" 13 "tracking off" "tracking stays off"
    leave_and_quit edit
else
    fail "the host drive list did not open" edit
fi

# --- Removal ------------------------------------------------------------------
# Without the options the table cannot be read: nothing goes.
plain=$(strict_preset hosts)
if host_list plain "$plain" 0; then
    open_menu plain 10
    tm send-keys -t plain r
    expect_screen plain "No information on partitions available," "M5089"
    tm send-keys -t plain x
    expect_screen plain "Partition table is not empty." "M4034"
    tm send-keys -t plain x
    expect_screen plain "   10  CHAIN-10 ready" "the drive stays"
    expect_state "$plain" "host drive 10: on drive 10" "nothing removed"
    leave_and_quit plain
else
    fail "the host drive list did not open" plain
fi

# With PARTITION: the split array goes with all three of its host drives.
split=$(strict_preset hosts)
if host_list split "$split" 0 -PARTITION; then
    open_menu split 5
    tm send-keys -t split r
    expect_screen split "Do you really want to remove Host Drives  2, 5, 7 ? (Y/N)" "M3019 names the three"
    tm send-keys -t split y
    expect_gone split "SPLIT-AA" "the list loses them"
    expect_no_state "$split" "host drive 5:" "host drive 5 removed"
    expect_no_state "$split" "host drive 2:" "host drive 2 removed"
    expect_no_state "$split" "array drive 2:" "the array removed"
    expect_no_state "$split" "locks:" "no lock left"
    open_menu split 20
    tm send-keys -t split r
    expect_screen split "the selected drive ? (Y/N)" "M3007 for a drive of its own"
    tm send-keys -t split n
    expect_state "$split" "host drive 20:" "no keeps the drive"
    leave_and_quit split
else
    fail "the host drive list did not open" split
fi

# The administrator takes the unreadable table's warning.
admin=$(strict_preset hosts)
if host_list admin "$admin" 0 -ZORADMIN; then
    open_menu admin 20
    tm send-keys -t admin r
    expect_screen admin "No information on partitions available," "M5089"
    tm send-keys -t admin x
    expect_screen admin "Do you really want to remove this drive? (Y/N)" "M3072"
    tm send-keys -t admin y
    expect_no_state "$admin" "host drive 20:" "removed after the warning"
    expect_no_state "$admin" "locks:" "no lock left"
    leave_and_quit admin
else
    fail "the host drive list did not open" admin
fi

# A refused drive lock.
locked=$(strict_preset hosts)
emu "$locked" fault add --ioctl 0x4A00 --opcode 0x72 --status 0x0F >/dev/null
if host_list locked "$locked" 0 -PARTITION; then
    open_menu locked 20
    tm send-keys -t locked r
    wait_for locked "the selected drive ? (Y/N)"
    tm send-keys -t locked y
    expect_screen locked "Could not enter Maintenance Mode." "M5042"
    tm send-keys -t locked x
    expect_state "$locked" "host drive 20:" "nothing removed"
    leave_and_quit locked
else
    fail "the host drive list did not open" locked
fi
held=$(strict_preset hosts)
emu "$held" fault add --ioctl 0x4A00 --opcode 0x72 --status 12 >/dev/null
if host_list held "$held" 0 -PARTITION -ZORADMIN; then
    open_menu held 20
    tm send-keys -t held r
    wait_for held "the selected drive ? (Y/N)"
    tm send-keys -t held y
    expect_screen held "Do you want to try to finish Maintenance Mode? (Y/N)" "M3038 after the access release"
    tm send-keys -t held y
    expect_state "$held" "host drive 20:" "nothing removed"
    leave_and_quit held
else
    fail "the host drive list did not open" held
fi

# --- Swap, merge and the boot code ---------------------------------------------
swapped=$(strict_preset hosts)
if host_list swap "$swapped" 0; then
    open_menu swap 16
    tm send-keys -t swap s
    expect_screen swap "Are you sure, you want to continue? (Y/N)" "M3037"
    tm send-keys -t swap y
    expect_screen swap "New Drive No. (0..254): " "the number prompt"
    tm send-keys -t swap 8 Enter
    expect_screen swap "Host Drive 8 is a Cluster Host Drive." "M5073"
    tm send-keys -t swap x
    open_menu swap 16
    tm send-keys -t swap s
    wait_for swap "Are you sure, you want to continue? (Y/N)"
    tm send-keys -t swap y
    wait_for swap "New Drive No. (0..254): "
    tm send-keys -t swap 255 Enter
    expect_screen swap "New Drive No. (0..254): " "255 is asked again"
    tm send-keys -t swap S-DC 6 Enter
    expect_host "$swapped" 6 "138929 MB" "the RAID-10 array's host drive takes number 6"
    expect_no_state "$swapped" "locks:" "no lock left"
    open_menu swap 10
    tm send-keys -t swap s
    expect_screen swap "System needs to be rebooted before swap is possible." "M5085"
    tm send-keys -t swap x
    # Merge: the split array's first drive takes the second.
    open_menu swap 2
    tm send-keys -t swap g
    expect_screen swap "merge these host drives if more than one already have data." "M3111"
    tm send-keys -t swap y
    expect_no_state "$swapped" "host drive 5: on drive 2" "merged"
    expect_host "$swapped" 2 "from sector 0, 46309 MB" "the first drive grows"
    expect_no_state "$swapped" "locks:" "no lock left after the merge"
    # The boot code cannot be written through the local transport.
    open_menu swap 10
    tm send-keys -t swap o
    expect_screen swap "overwrite the Master Boot Code ? (Y/N)" "M3023"
    tm send-keys -t swap y
    expect_screen swap "Error: Return code = 0x80000003 !" "M4003 with the refused block request"
    tm send-keys -t swap x
    leave_and_quit swap
else
    fail "the host drive list did not open" swap
fi
legacy=$(strict_preset legacy)
if host_list old "$legacy" 0; then
    tm send-keys -t old Enter
    wait_for old "─ Host Drive ─"
    tm send-keys -t old s
    wait_for old "Are you sure, you want to continue? (Y/N)"
    tm send-keys -t old y
    expect_screen old "New Drive No. (0..34): " "firmware 1.18 swaps up to 34"
    tm send-keys -t old Escape
    leave_and_quit old
else
    fail "the host drive list did not open" old
fi

# --- Auto Hot Plug ------------------------------------------------------------
plugged=$(strict_preset hosts)
if host_list plug "$plugged" 1; then
    tm send-keys -t plug Enter
    wait_for plug "─ Host Drive ─"
    tm send-keys -t plug h
    expect_screen plug "Auto Hot Plug for Array Drive 0" "the view's title"
    expect_screen plug "Chn.    ID LUN  Vendor  Product          Drv Status  Hot Plug  Slot Status" "the headline"
    expect_screen plug "SCSI-A  0   0   TALLIS  TL7300UW         ready       SAFTE/man Idle" "an overridden slot"
    expect_screen plug "SCSI-A  1   0   TALLIS  TL7300UW         fail/first  SAFTE     Remove disk" "the failed member"
    expect_screen plug "SCSI-A  2   0   ???     ???              missing     SAFTE     Insert disk" "the pulled member at its slot"
    # F9 opens an enclosure's status only on the line of its processor, not on a disk's.
    # The F10 behind F9 reads the view again only if F9 opened nothing.
    tm send-keys -t plug F9
    emu "$plugged" fail-disk 1 0 3 >/dev/null
    tm send-keys -t plug F10
    expect_screen plug "SCSI-A  3   0   TALLIS  TL7300UW         fail " "F10 after fail-disk"
    expect_absent plug "Audible Alarm Status" "F9 on a disk's line"
    escape_from plug "Auto Hot Plug for Array Drive 0" "Escape closes the auto hot plug view"
    goto_line plug 1
    tm send-keys -t plug Enter
    wait_for plug "─ Host Drive ─"
    tm send-keys -t plug h
    expect_screen plug "Auto Hot Plug for Array Drive 4" "the mirror's view"
    expect_screen plug "SCSI-A  4   0   TALLIS  TL7300UW         ready       SAFTE     Idle" "the mirror's component"
    expect_screen plug "SCSI-A  5   0   ???     ???              missing     SAFTE     Insert disk" "the mirror's lost component at its slot"
    leave_and_quit plug
else
    fail "the host drive list did not open" plug
fi
degraded=$(strict_preset degraded)
if host_list deg "$degraded" 0; then
    tm send-keys -t deg Enter
    wait_for deg "─ Host Drive ─"
    tm send-keys -t deg h
    expect_screen deg "fail/first" "the degraded array's failed member"
    escape_from deg "fail/first" "Escape closes the component list"
    goto_line deg 2
    tm send-keys -t deg Enter
    wait_for deg "─ Host Drive ─"
    tm send-keys -t deg h
    expect_screen deg "SCSI-B  1   0   ???     ???              missing/1st manual    Insert disk" "the pulled member at its slot"
    leave_and_quit deg
else
    fail "the host drive list did not open" deg
fi

terminal_done
