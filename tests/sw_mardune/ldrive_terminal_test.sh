#!/usr/bin/env bash
# The logical drive screens in a real terminal (a private tmux server) on the
# default emulated world with the strict maintenance mode on: creating single,
# chained and striped drives with their size, renaming, removing with and
# without the partition check and in administrator mode, unloading, loading
# all drives, and a refused maintenance mode; each checked on the screen and
# in the emulator's state afterwards.
set -u
console=$(realpath "${1:?usage: ldrive_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: ldrive_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# --- Single, striped and sized drives on the SCSI controller -----------------
scsi=$(strict_preset default)
start ld 80 25 "$scsi" "$console" -partition
if open_advanced ld 0 l "Select Logical Drive"; then
    expect_screen ld "   16           ready         RW         69464 MB  raid-0    Host   16" "the striped drive's line"
    expect_screen ld "F4: Drive Information, F3: Load All, F5: Identify Drive, F10: Refresh" "the list's footer"
    # F4 on the chain: its two disks.
    goto_line ld 14
    tm send-keys -t ld F4
    expect_screen ld "Physical Drive(s)" "the chain's disks"
    expect_screen ld "  SCSI-C 2   0 i KESTREL KS1807LW         RW     17366 Drive 14" "its first disk"
    expect_screen ld "  SCSI-C 3   0 i KESTREL KS3607LW         RW     34732 Drive 14" "its second disk"
    escape_from ld "Physical Drive(s)" "Escape closes it"
    tm send-keys -t ld C-End
    # The list opens on the create line.
    tm send-keys -t ld Enter
    expect_screen ld "Select Physical Drive" "the free disks"
    expect_screen ld "  SCSI-A 5   0 i KESTREL KS1807LW         RW     17366" "a free disk's line"
    expect_screen ld "SPACE: Select/deselect drive, ENTER: End selection" "the disk list's footer"
    expect_absent ld "KS3607LW         RW     34732 Drive" "no disk of a drive is offered"
    tm send-keys -t ld Space
    expect_screen ld "* SCSI-A 5" "the blank key marks the disk"
    tm send-keys -t ld Enter
    expect_screen ld "Do you want to create a SINGLE Drive from the selected disk(s) ?" "one disk: a single drive, no type menu"
    tm send-keys -t ld y
    expect_screen ld "Drive Size (1..17366 MB): 17366" "the size question with the disk's size"
    tm send-keys -t ld Enter
    expect_screen ld "18  PD_A005  ready         RW         17366 MB  Disk      Host   18" "the new drive in the list"
    expect_state "$scsi" "logical drive 18: disk ready, disks 0:5, 17366 MB" "the single drive"
    expect_state "$scsi" "host drive 18: on drive 18 from sector 0, 17366 MB" "its host drive"

    # Two disks on two channels, striped, and smaller than they could be.
    tm send-keys -t ld C-End Enter
    expect_screen ld "SCSI-B 8   0 i MERIDIANMD14600LW" "the disks left"
    tm send-keys -t ld Space Down Space Enter
    expect_screen ld "Choose Type" "several disks: the type menu"
    expect_screen ld " Chaining " "the chain entry"
    tm send-keys -t ld 0
    expect_screen ld "Do you want to create a STRIPING Drive from the selected disk(s) ?" "RAID 0 chosen"
    tm send-keys -t ld y
    expect_screen ld "Drive Size (1..140013 MB): 140013" "the striped size"
    tm send-keys -t ld S-DC 9 9 9 9 9 9 9 Enter
    expect_screen ld "Drive Size (1..140013 MB): 140013" "a size above the maximum is asked again"
    tm send-keys -t ld S-DC 5 0 0 0 0 Enter
    expect_screen ld "PD_B008  ready         RW         50000 MB  raid-0" "the striped drive with its size"
    expect_state "$scsi" "raid-0 ready, disks 1:8 2:10, 50000 MB" "the striped drive"

    # Renaming: a name that starts with a blank is refused, another taken.
    goto_line ld 17
    tm send-keys -t ld Enter
    expect_screen ld "Log. Drive" "the drive menu"
    tm send-keys -t ld c
    expect_screen ld "Name: PD_A005" "the name field with the current name"
    tm send-keys -t ld S-DC Space D A T A Enter
    expect_screen ld "Error: ' DATA' is no valid drive name!" "a name that starts with a blank"
    tm send-keys -t ld x
    expect_state "$scsi" 'logical drive 18: disk ready, disks 0:5, 17366 MB "PD_A005"' "the old name stays"
    tm send-keys -t ld Enter c S-DC D A T A Enter
    expect_screen ld "18  DATA     ready" "the new name in the list"
    expect_state "$scsi" 'logical drive 18: disk ready, disks 0:5, 17366 MB "DATA"' "the new name"

    # Removing without the partition check: only the removal question.
    tm send-keys -t ld Enter r
    expect_screen ld "Do you really want to remove" "the removal question"
    tm send-keys -t ld n
    expect_gone ld "Do you really want to remove" "no keeps the drive"
    expect_state "$scsi" "logical drive 18:" "no removes nothing"
    tm send-keys -t ld Enter r
    expect_screen ld "Do you really want to remove" "the question again"
    tm send-keys -t ld y
    expect_gone ld "18  DATA" "the drive leaves the list"
    expect_no_state "$scsi" "logical drive 18:" "the drive is removed"
    expect_no_state "$scsi" "host drive 18:" "with its host drive"
    expect_state "$scsi" "target  5 lun 0: type   0 KESTREL  KS1807LW         A10     17366 MB  ready  free" "its disk is free again"

    # Load all: asked first; no does nothing.
    tm send-keys -t ld F3
    expect_screen ld "Do you really want to continue ? (Y/N)" "F3 asks before it reloads"
    tm send-keys -t ld n
    expect_gone ld "Do you really want to continue" "no to the reload"
    tm send-keys -t ld 3
    expect_screen ld "Do you really want to continue ? (Y/N)" "3 acts as F3"
    tm send-keys -t ld y
    expect_gone ld "Do you really want to continue" "yes reloads"
    expect_screen ld "   16           ready" "the drives are still there after the reload"
    expect_state "$scsi" "array drive 0: RAID-5 ready, members 0 1 2" "the reload keeps the arrays"
    expect_state "$scsi" "host drive 17: on drive 0" "and their host drives"
    leave_and_quit ld
else
    fail "the logical drive list did not open" ld
fi

# --- The first host drive, and a chain on two channels (SATA controller) -----
sata=$(strict_preset default)
start sata 80 25 "$sata" "$console" -partition
if open_advanced sata 1 l "Select Logical Drive"; then
    goto_line sata 0
    tm send-keys -t sata Enter r
    expect_screen sata "WARNING: This drive holds the first Host Drive of the controller" "the boot drive's warning"
    tm send-keys -t sata n
    expect_gone sata "WARNING: This drive holds" "no keeps the boot drive"
    expect_state "$sata" "logical drive 0: disk ready, disks 0:0, 238475 MB" "the boot drive stays"

    tm send-keys -t sata C-End Enter
    expect_screen sata "  B:0 i MERIDIANMS2500AS         RW    238475" "the SATA disk lines"
    tm send-keys -t sata Space Down Space Enter
    expect_screen sata "Choose Type" "the type menu"
    tm send-keys -t sata Enter
    expect_screen sata "Do you want to create a CHAINING Drive from the selected disk(s) ?" "a chain"
    tm send-keys -t sata y
    expect_screen sata "Drive Size (1..715415 MB): 715415" "the chain's size"
    tm send-keys -t sata Escape
    expect_screen sata "PD_B000  ready         RW        715415 MB  Chain" "Escape keeps the size"
    expect_state "$sata" "chain ready, disks 1:0 2:0, 715415 MB" "the chain over two channels"
    expect_state "$sata" "host drive 1: on drive 1 from sector 0, 715415 MB" "the chain's host drive"
    leave_and_quit sata
else
    fail "the SATA logical drive list did not open" sata
fi

# --- Removal with the partition check --------------------------------------------
checked=$(strict_preset default)
start check 80 25 "$checked" "$console"
if open_advanced check 0 l "Select Logical Drive"; then
    goto_line check 15
    tm send-keys -t check Enter r
    expect_screen check "No information on partitions available," "no partition table to be read"
    tm send-keys -t check x
    expect_screen check "Partition table is not empty." "the removal is refused"
    expect_screen check "Remove Logical Drive not possible." "with its reason"
    tm send-keys -t check x
    expect_gone check "Remove Logical Drive not possible." "a key closes the refusal"
    expect_state "$checked" "logical drive 15: disk ready, disks 2:4, 140014 MB" "nothing removed"
    leave_and_quit check
else
    fail "the logical drive list did not open" check
fi

# --- Administrator mode: the partition warning, unloading -----------------------
admin=$(strict_preset default)
start admin 80 25 "$admin" "$console" -zoradmin
if open_advanced admin 0 l "Select Logical Drive"; then
    goto_line admin 14
    tm send-keys -t admin Enter u
    expect_screen admin "Do you really want to continue ? (Y/N)" "unloading is asked first"
    tm send-keys -t admin n
    expect_state "$admin" "host drive 14: on drive 14" "no keeps the host drive"
    tm send-keys -t admin Enter u
    expect_screen admin "Do you really want to continue ? (Y/N)" "asked again"
    tm send-keys -t admin y
    expect_gone admin "Host   14" "the chain has no host drive any more"
    expect_no_state "$admin" "host drive 14:" "its host drive is deleted"
    expect_state "$admin" "logical drive 14: chain ready, disks 2:2 2:3" "the chain stays"

    goto_line admin 15
    tm send-keys -t admin Enter r
    expect_screen admin "No information on partitions available," "no partition table to be read"
    tm send-keys -t admin x
    expect_screen admin "WARNING: This drive contains a valid partition table" "the partition warning"
    tm send-keys -t admin y
    expect_gone admin "Host   15" "the drive is gone"
    expect_no_state "$admin" "logical drive 15:" "removed in administrator mode"
    leave_and_quit admin
else
    fail "the administrator's logical drive list did not open" admin
fi

# --- Removable and read-only drives, and no free drive number --------------------
unbuilt=$(strict_preset unbuilt)
start media 80 25 "$unbuilt" "$console"
if open_advanced media 0 l "Select Logical Drive"; then
    expect_screen media "   6            ready         RW RM      70006 MB  Disk      Host   6" "the removable drive"
    expect_screen media "   7            ready         RO         70006 MB  Disk      Host   7" "the read-only drive"
    goto_line media 7
    tm send-keys -t media Enter
    expect_screen media "Log. Drive" "the read-only drive's menu"
    # Enter behind c and r opens the menu's one open entry only if they were
    # read and opened nothing that took it.
    tm send-keys -t media c
    tm send-keys -t media r
    tm send-keys -t media Enter
    expect_screen media "Select Drive to be added" "the Enter behind c and r reaches the menu"
    expect_absent media "Name:" "a read-only drive keeps its name"
    expect_absent media "Do you really want to remove" "and cannot be removed"
    escape_from media "Log. Drive" "Escape leaves the menu"
    goto_line media 6
    tm send-keys -t media Enter
    expect_screen media "Log. Drive" "the removable drive's menu"
    tm send-keys -t media u
    expect_screen media "Do you really want to continue ? (Y/N)" "unloading the removable drive is asked"
    tm send-keys -t media y
    expect_gone media "Host   6" "the removable drive is unloaded"
    expect_no_state "$unbuilt" "host drive 6:" "its host drive is deleted"
    expect_state "$unbuilt" "logical drive 6: disk ready, disks 0:3, 70006 MB" "the drive stays"
    leave_and_quit media
else
    fail "the logical drive list did not open" media
fi

crowded=$(strict_preset crowded)
start crowded 80 25 "$crowded" "$console"
if open_advanced crowded 0 l "Select Logical Drive"; then
    expect_screen crowded "   3            ready" "the drives"
    expect_absent crowded "Create new Logical Drive" "no free drive number: no create line"
    leave_and_quit crowded
else
    fail "the logical drive list did not open" crowded
fi

# --- Load all on a degraded controller; missing drives take no keys ---------------
degraded=$(strict_preset degraded)
start degraded 80 25 "$degraded" "$console"
if open_advanced degraded 0 l "Select Logical Drive"; then
    goto_line degraded 7
    # F3 asks only if Enter and F4 before it were read and opened nothing.
    tm send-keys -t degraded Enter
    tm send-keys -t degraded F4
    tm send-keys -t degraded F3
    expect_screen degraded "Do you really want to continue ? (Y/N)" "F3 asks first"
    expect_absent degraded "Log. Drive" "a missing drive has no menu"
    expect_absent degraded "Physical Drive(s)" "nor a disk list"
    tm send-keys -t degraded y
    expect_gone degraded "Do you really want to continue" "the drives are loaded again"
    expect_state "$degraded" "array drive 0: RAID-5 fail, members 0 1 2" "the failed array stays"
    expect_state "$degraded" "array drive 3: RAID-5 error, members 3 4 5" "and the one to be patched"
    leave_and_quit degraded
else
    fail "the degraded logical drive list did not open" degraded
fi

# --- A cluster of running nodes: no reload, no new drive --------------------------
cluster=$(strict_preset cluster)
start cluster 80 25 "$cluster" "$console"
if open_advanced cluster 0 l "Select Logical Drive"; then
    tm send-keys -t cluster F3
    expect_screen cluster "More than one controller are running in this Cluster environment." "no reload among nodes"
    tm send-keys -t cluster x
    expect_gone cluster "More than one controller are running" "a key closes it"
    expect_absent cluster "Do you really want to continue" "nothing is asked"
    tm send-keys -t cluster C-End Enter
    expect_screen cluster "Creation of new Host Drives is not allowed" "no creation among nodes"
    tm send-keys -t cluster x
    expect_gone cluster "Select Logical Drive" "the list closes"
    expect_screen cluster "Advanced Setup" "back in the main menu"
    leave_and_quit cluster
else
    fail "the cluster's logical drive list did not open" cluster
fi

# --- A refused maintenance mode changes nothing -----------------------------------
refused=$(strict_preset default)
emu "$refused" fault add --ioctl 0x4A00 --opcode 0x72 --status 0x0F >/dev/null
start refused 80 25 "$refused" "$console" -partition
if open_advanced refused 0 l "Select Logical Drive"; then
    tm send-keys -t refused Enter Space Enter
    expect_screen refused "Do you want to create a SINGLE Drive" "the creation question"
    tm send-keys -t refused y
    expect_screen refused "Could not enter Maintenance Mode." "the refusal"
    tm send-keys -t refused x
    expect_gone refused "Could not enter Maintenance Mode." "a key closes it"
    expect_no_state "$refused" "logical drive 18:" "nothing created"
    expect_state "$refused" "target  5 lun 0: type   0 KESTREL  KS1807LW         A10     17366 MB  ready  free" "the disk stays free"
    leave_and_quit refused
else
    fail "the logical drive list did not open" refused
fi

terminal_done
