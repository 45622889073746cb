#!/usr/bin/env bash
# The mirror drive screens in a real terminal on emulated controllers in
# strict mode: a drive added to a mirror, the refused maintenance mode
# ("M5042") of an addition, the missing drives that must go first
# ("M5029") and go, the only valid drive that must stay ("M5023"), a
# building drive split off, a pool hot fix drive removed, and a logical
# drive mirrored from its own menu. The screen
# and the emulator's state are checked after each step.
set -u
console=$(realpath "${1:?usage: mdrive_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: mdrive_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

list_title="Select Array Drive"


# --- Adding a drive to a mirror ----------------------------------------------
state=$(strict_preset maintenance)
start add 80 25 "$state" "$console"
open_advanced add 0 a "$list_title" || fail "the array drive list did not open" add
open_drive_menu add 4
# The maintenance mode refused: nothing is made.
emu "$state" fault add --ioctl 0x4A00 --opcode 0x72 --status 0x0F --once >/dev/null
tm send-keys -t add a
expect_screen add "Select Drive to be added" "the new drive for the mirror"
expect_absent add "SCSI-C 0   TALLIS" "a disk without room beside its reserved area"
tm send-keys -t add Enter
expect_screen add "Do you want to add the drive to the array ? (Y/N)" "the question of the disk"
tm send-keys -t add y
expect_screen add "Could not enter Maintenance Mode." "M5042"
tm send-keys -t add x
expect_screen add "Build/Rebuild Progress" "the menu after M5042"
expect_state "$state" "target  2 lun 0: type   0 MERIDIAN MD14600LW        A10    140014 MB  ready  free" "the disk stays free"
# Now it is added, and the mirror copies onto it.
tm send-keys -t add a
expect_screen add "Select Drive to be added" "the new drive again"
tm send-keys -t add Enter
expect_screen add "Do you want to add the drive to the array ? (Y/N)" "the question again"
tm send-keys -t add y
expect_screen add "$list_title" "the list after the addition"
expect_state "$state" "mirror drive 9: build, components 9 10 5" "the mirror copies onto the new drive"

# --- Missing and invalid drives ---------------------------------------------
state=$(strict_preset degraded)
start remove 80 25 "$state" "$console"
open_advanced remove 0 a "$list_title" || fail "the array drive list did not open" remove
open_drive_menu remove 5
tm send-keys -t remove m
expect_screen remove "Select Drive to be removed" "the drives of the mirror missing one"
expect_screen remove "13           valid" "its valid drive"
tm send-keys -t remove Enter
expect_screen remove "the selected drive ? (Y/N)" "the question of the valid drive"
tm send-keys -t remove y
expect_screen remove "You must remove the missing Drive(s) first !" "M5029"
tm send-keys -t remove x
expect_screen remove "Build/Rebuild Progress" "the menu after M5029"
expect_state "$state" "mirror drive 13: degraded, components 13 14" "the mirror is as it was"
escape_from remove "Build/Rebuild Progress" "Escape closes the drive menu"
# The copying mirror: its only valid drive stays, the building one goes.
open_drive_menu remove 6
tm send-keys -t remove m
expect_screen remove "16           invalid" "the building drive"
tm send-keys -t remove Enter
expect_screen remove "the selected drive ? (Y/N)" "the question of the only valid drive"
tm send-keys -t remove y
expect_screen remove "You must remove the invalid Drives" "M5023"
tm send-keys -t remove x
expect_screen remove "Build/Rebuild Progress" "the menu after M5023"
tm send-keys -t remove m
expect_screen remove "16           invalid" "the building drive again"
tm send-keys -t remove Down Enter
expect_screen remove "the selected drive ? (Y/N)" "the question of the building drive"
tm send-keys -t remove y
expect_screen remove "$list_title" "the list after the split"
expect_no_state "$state" "mirror drive 15:" "the mirror is split"
expect_no_state "$state" "logical drive 16:" "the building drive is removed"

# --- A pool hot fix drive -----------------------------------------------------
state=$(strict_preset default)
start hotfix 80 25 "$state" "$console"
open_advanced hotfix 0 a "$list_title" || fail "the array drive list did not open" hotfix
open_drive_menu hotfix 3
tm send-keys -t hotfix o
expect_screen hotfix "Select Hot Fix Drive to be removed" "the pool hot fix drives"
expect_screen hotfix "Pool Hot Fi" "their role"
tm send-keys -t hotfix Enter
expect_screen hotfix "the selected drive ? (Y/N)" "the question of the hot fix"
tm send-keys -t hotfix y
expect_screen hotfix "$list_title" "the list after the hot fix removal"
expect_no_state "$state" "logical drive 4:" "the pool hot fix drive is removed"
expect_state "$state" "target  4 lun 0: type   0 KESTREL  KS3607LW         A10     34732 MB  ready  free" "its disk is free"

# --- A logical drive becomes a RAID-1 drive from its own menu --------------------
state=$(strict_preset default)
start ldrive 80 25 "$state" "$console"
open_advanced ldrive 0 l "Select Logical Drive" || fail "the logical drive list did not open" ldrive
goto_line ldrive 14
tm send-keys -t ldrive Enter
expect_screen ldrive "Add RAID 1 Component" "the logical drive menu"
tm send-keys -t ldrive a
expect_screen ldrive "Select Drive to be added" "the drive to mirror onto"
tm send-keys -t ldrive Enter
expect_screen ldrive "Do you want to add the drive to the array ? (Y/N)" "the question of the mirror's disk"
tm send-keys -t ldrive y
expect_screen ldrive "Select Logical Drive" "the list after the mirror was made"
expect_state "$state" "mirror drive 14: build, components 14 18" "the chain is mirrored onto the new drive"

terminal_done
