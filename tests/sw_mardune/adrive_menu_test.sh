#!/usr/bin/env bash
# The array drive menu in a real terminal on emulated controllers in strict
# mode (every drive change must come inside a maintenance mode): hot fix
# drives added from a free disk and removed, parity verification that finds
# the parity in order, finds it damaged, is aborted and whose abort is
# refused, the replacement of a failed member with the rebuild that follows,
# the refusal to replace another member first, the patch of an array in
# state 128 from the list, and the removal of an array drive. The screen and
# the emulator's state are checked after each step.
set -u
console=$(realpath "${1:?usage: adrive_menu_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: adrive_menu_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

menu_title="Array Drive"
list_title="Select Array Drive"


# --- Hot fix drives on the default world --------------------------------------
state=$(strict_preset default)
start hotfix 80 25 "$state" "$console"
open_advanced hotfix 0 a "$list_title" || fail "the array drive list did not open" hotfix
open_drive_menu hotfix 0
tm send-keys -t hotfix d
expect_screen hotfix "Select Drive to be added" "the new-drive choice"
expect_screen hotfix "SCSI-B 8   MERIDIANMD14600LW        140014 MB  ---" "a free disk line"
expect_absent hotfix "KS1807LW" "a free disk smaller than a component"
tm send-keys -t hotfix Enter
expect_screen hotfix "Do you want to add the drive to the array ? (Y/N)" "the question of the disk"
tm send-keys -t hotfix y
expect_screen hotfix "Private Hot Fix" "the hot fix type"
tm send-keys -t hotfix Enter
expect_screen hotfix "$list_title" "back in the list after the hot fix was added"
expect_state "$state" "hot fix 3 18, 69464 MB" "a dedicated hot fix made from the disk"
expect_state "$state" "target  8 lun 0: type   0 MERIDIAN MD14600LW        A10    140014 MB  ready  logical drive 18" "the disk became drive 18"
tm send-keys -t hotfix Enter
expect_screen hotfix "Build/Rebuild Progress" "the drive menu again"
tm send-keys -t hotfix o
expect_screen hotfix "Select Hot Fix Drive to be removed" "the hot fix choice"
expect_screen hotfix "18  PD_" "the new hot fix among them"
tm send-keys -t hotfix Down Enter
expect_screen hotfix "the selected drive ? (Y/N)" "the removal question"
tm send-keys -t hotfix y
expect_screen hotfix "$list_title" "back in the list after the removal"
expect_state "$state" "hot fix 3, 69464 MB" "the hot fix is gone"
expect_state "$state" "target  8 lun 0: type   0 MERIDIAN MD14600LW        A10    140014 MB  ready  free" "its disk is free again"
# The pool access of the RAID-5 array switched off and on again.
tm send-keys -t hotfix Enter
expect_screen hotfix "Build/Rebuild Progress" "the drive menu for the pool access"
tm send-keys -t hotfix h
expect_screen hotfix "Disabled" "the pool access choice"
tm send-keys -t hotfix Up Enter
expect_screen hotfix "Build/Rebuild Progress" "the menu stays after the pool access"
expect_state "$state" "RAID5\"   stripe 64 KB  RW  pool access off" "pool access switched off"
tm send-keys -t hotfix Escape
expect_screen hotfix "$list_title" "Escape leaves the drive menu"
leave_and_quit hotfix

# --- RAID-1 components for a RAID-0 array, and its change to RAID-10 ----------
state=$(strict_preset default)
emu "$state" clock set 1780000000 >/dev/null
start raid10 80 25 "$state" "$console"
open_advanced raid10 0 a "$list_title" || fail "the array drive list did not open" raid10
open_drive_menu raid10 2
tm send-keys -t raid10 a
expect_screen raid10 "Select RAID 1 Master" "the members to mirror"
tm send-keys -t raid10 Enter
expect_screen raid10 "Select Drive to be added" "the drive for the first member"
tm send-keys -t raid10 Enter
expect_screen raid10 "Do you want to add the drive to the array ? (Y/N)" "the question of the first member's mirror"
tm send-keys -t raid10 y
expect_screen raid10 "$list_title" "the list after the first mirror"
expect_state "$state" "mirror drive 12: build, components 12 18" "the first member is mirrored"
expect_absent raid10 "from RAID 0 to RAID 10" "no change while a member is not mirrored"
open_drive_menu raid10 2
tm send-keys -t raid10 a
expect_screen raid10 "Select RAID 1 Master" "the members again"
tm send-keys -t raid10 Down Enter
expect_screen raid10 "Select Drive to be added" "the drive for the second member"
tm send-keys -t raid10 Enter
expect_screen raid10 "Do you want to add the drive to the array ? (Y/N)" "the question of the second member's mirror"
tm send-keys -t raid10 y
expect_screen raid10 "It is possible to change the type of the array from RAID 0 to RAID 10 !" "M3030"
tm send-keys -t raid10 y
expect_screen raid10 "$list_title" "the list after the change started"
expect_state "$state" "array-expand on controller 0 object 12" "the change runs"
emu "$state" clock advance 200 >/dev/null
tm send-keys -t raid10 F10
expect_screen raid10 "RAID-10   Host  12" "the array is RAID-10 after the change"

# --- Pool access refused or warned -------------------------------------------
# Other cluster nodes use the array: a warning first, then the choice.
state=$(strict_preset cluster)
start cluster 80 25 "$state" "$console"
open_advanced cluster 0 a "$list_title" || fail "the array drive list did not open" cluster
open_drive_menu cluster 0
tm send-keys -t cluster h
expect_screen cluster "WARNING! Other cluster node(s) are accessing this Drive." "M4053"
tm send-keys -t cluster x
expect_screen cluster "Disabled" "the choice after the warning"
escape_from cluster "Disabled" "Escape closes the choice"
expect_screen cluster "Build/Rebuild Progress" "Escape changes nothing"
expect_state "$state" "RAID5\"  stripe 64 KB  RW  pool access off" "pool access as it was"
# A member of the old disk format: no pool hot fix drives.
state=$(strict_preset disks)
start oldformat 80 25 "$state" "$console"
open_advanced oldformat 0 a "$list_title" || fail "the array drive list did not open" oldformat
open_drive_menu oldformat 0
tm send-keys -t oldformat h
expect_screen oldformat "Disabled" "the pool access choice"
tm send-keys -t oldformat Down Enter
expect_screen oldformat "This Array Drive has members with old disk drive format." "M4057"
tm send-keys -t oldformat x
expect_screen oldformat "Build/Rebuild Progress" "the menu after M4057"
expect_state "$state" "pool access off" "pool access stays off"
tm send-keys -t oldformat Escape
leave_and_quit oldformat

# --- Parity recalculation (-RECALCULATE) --------------------------------------
state=$(strict_preset maintenance)
start recalc 80 25 "$state" "$console" -RECALCULATE
open_advanced recalc 0 a "$list_title" || fail "the array drive list did not open" recalc
open_drive_menu recalc 2
expect_screen recalc "Parity Recalculate" "the entry the keyword offers"
tm send-keys -t recalc p
expect_screen recalc "recalculate the parity ? (Y/N)" "M3009"
tm send-keys -t recalc y
expect_screen recalc "Progress Information: Non-destructive Array Build" "the build that recalculates"
expect_state "$state" "array drive 6: RAID-5 build" "the array builds its parity again"
emu "$state" clock advance 400 >/dev/null
expect_screen recalc "$list_title" "the menu is left after the build"
expect_state "$state" "array drive 6: RAID-5 ready" "the array is ready again"
leave_and_quit recalc

# --- Parity verification -----------------------------------------------------
state=$(strict_preset maintenance)
start parity 80 25 "$state" "$console"
open_advanced parity 0 a "$list_title" || fail "the array drive list did not open" parity
open_drive_menu parity 0
tm send-keys -t parity i
expect_screen parity "Parity Verify will automatically repair Parity Errors." "the periodic tasks repair parity"
tm send-keys -t parity y
expect_screen parity "ESC: Close Window, A: Abort Parity Verify" "the verification window"
expect_state "$state" "parity verifying" "the verification runs"
emu "$state" clock advance 45 >/dev/null
expect_screen parity "Parity Verify aborted, Parity error detected !" "the damaged parity is found"
expect_state "$state" "parity parity error" "the array keeps the parity error"
tm send-keys -t parity x
expect_screen parity "Build/Rebuild Progress" "the menu stays after the verification"
escape_from parity "Build/Rebuild Progress" "Escape closes the drive menu"
# The array that uses half of its members has its parity in order.
open_drive_menu parity 2
tm send-keys -t parity i
expect_screen parity "Do you want to continue? (Y/N)" "the repair question again"
tm send-keys -t parity y
expect_screen parity "ESC: Close Window, A: Abort Parity Verify" "the second verification"
emu "$state" clock advance 45 >/dev/null
expect_screen parity "Parity Verify completed, Parity is ok !" "the parity is in order"
expect_screen parity "100 %" "the window at 100 %"
tm send-keys -t parity x
# A verification stopped with "A".
tm send-keys -t parity i
expect_screen parity "Do you want to continue? (Y/N)" "the question before the abort"
tm send-keys -t parity y
expect_screen parity "ESC: Close Window, A: Abort Parity Verify" "the verification to abort"
tm send-keys -t parity A
expect_screen parity "Parity Verify aborted !" "the abort"
expect_no_state "$state" "array drive 6: RAID-5 ready, members 6 7 8, hot fix -, 70006 MB \"RAID5\"  stripe 64 KB  RW  pool access off  parity running" "no verification runs after the abort"
tm send-keys -t parity x
# A stop the controller refuses is no abort: the controller's word is shown.
tm send-keys -t parity i
expect_screen parity "Do you want to continue? (Y/N)" "the question before the refused abort"
tm send-keys -t parity y
expect_screen parity "ESC: Close Window, A: Abort Parity Verify" "the verification whose abort is refused"
emu "$state" fault add --ioctl 0x4A00 --opcode 0x1000001C --word 2 --status 0x0F --once >/dev/null
tm send-keys -t parity a
expect_screen parity "Controller returned error code" "the error of the refused stop"
expect_absent parity "Parity Verify aborted !" "a refused stop is not reported as an abort"
expect_state "$state" "parity verifying" "the verification goes on"
tm send-keys -t parity x
expect_screen parity "Build/Rebuild Progress" "the menu after the refused stop"
tm send-keys -t parity Escape
leave_and_quit parity

# --- Replacing a failed member, and the patch --------------------------------
state=$(strict_preset degraded)
start replace 80 25 "$state" "$console"
open_advanced replace 0 a "$list_title" || fail "the array drive list did not open" replace
# The mirror that lost a component first loses the missing drive, whose
# number the controller holds until then.
open_drive_menu replace 5
tm send-keys -t replace m
expect_screen replace "Select Drive to be removed" "the mirror's drives"
expect_screen replace "1 missing drive(s)" "the missing drives line"
tm send-keys -t replace Down Enter
expect_screen replace "the selected drive ? (Y/N)" "the question of the missing drives"
tm send-keys -t replace y
# With one component left it is a mirror no more, and its menu goes with it.
expect_screen replace "$list_title" "the list after the mirror lost its missing drive"
expect_no_state "$state" "mirror drive 13:" "the missing component is gone"
expect_state "$state" "logical drive 13: disk ready" "the drive that stays"
open_drive_menu replace 0
tm send-keys -t replace e
expect_screen replace "Select Drive to be replaced" "the component list"
expect_screen replace "fail/first" "the failed member"
# Another member first is refused.
tm send-keys -t replace Enter
expect_screen replace "You must replace the failed Drive first !" "M5017"
tm send-keys -t replace x
expect_screen replace "Build/Rebuild Progress" "the menu after M5017"
tm send-keys -t replace e
expect_screen replace "Select Drive to be replaced" "the component list again"
tm send-keys -t replace Down Enter
expect_screen replace "Select Drive to be added" "the new drive for the failed member"
tm send-keys -t replace Enter
expect_screen replace "Do you want to add the drive to the array ? (Y/N)" "the question of the replacement"
tm send-keys -t replace y
expect_screen replace "$list_title" "back in the list after the replacement"
expect_state "$state" "array drive 0: RAID-5 rebuild" "the array rebuilds onto the new drive"
expect_state "$state" "alarm off" "the alarm is switched off"
tm send-keys -t replace Enter
expect_screen replace "Build/Rebuild Progress" "the drive menu of the rebuilding array"
tm send-keys -t replace b
expect_screen replace "Progress Information: Array Rebuild" "the rebuild window"
# The drive menu stays visible behind the window: the window's own title
# tells that it closed. Each Escape waits for its screen to go, since an
# Escape with a key already behind it is read as one prefixed key.
escape_from replace "Progress Information: Array Rebuild" "Escape leaves the window"
expect_screen replace "Build/Rebuild Progress" "Escape leaves the window, not the rebuild"
escape_from replace "Build/Rebuild Progress" "Escape leaves the drive menu"
expect_state "$state" "array drive 0: RAID-5 rebuild" "the rebuild goes on"
# Ctrl-P on the array in state 128 whose members' disks failed: the patch is
# tested by reading them, and nothing is offered. The Enter behind it opens
# the drive menu only when no question came between.
emu "$state" trace clear >/dev/null
emu "$state" trace on >/dev/null
goto_line replace 1
tm send-keys -t replace C-p
expect_sent "$state" 0x20000027 "Ctrl-P reads the members' disks"
tm send-keys -t replace Enter
expect_screen replace "Build/Rebuild Progress" "the key after Ctrl-P reaches the list"
expect_absent replace "It is possible to patch" "no patch for an array that lost two members"
expect_state "$state" "array drive 3: RAID-5 error" "the array stays as it is"

# --- The patch of an array in state 128 whose disks are back -----------------
state=$(strict_preset maintenance)
start patch 80 25 "$state" "$console"
open_advanced patch 0 a "$list_title" || fail "the array drive list did not open" patch
goto_line patch 3
tm send-keys -t patch C-p
expect_screen patch "It is possible to patch the Array state to IDLE/BUILD !" "the patch question"
tm send-keys -t patch y
expect_screen patch "$list_title" "the list after the patch"
expect_no_state "$state" "array drive 11: RAID-5 error" "the array left state 128"
expect_state "$state" "components 11:ok 12:ok 13:ok" "its members are whole again"
expect_state "$state" "array drive 11: RAID-5 idle" "it waits for its build"

# --- Removing an array drive -------------------------------------------------
# The host drives' partition tables cannot be read here: the removal is
# refused unless the check is switched off ...
state=$(strict_preset maintenance)
start refused 80 25 "$state" "$console"
open_advanced refused 0 a "$list_title" || fail "the array drive list did not open" refused
open_drive_menu refused 1
tm send-keys -t refused r
expect_screen refused "No information on partitions available," "the partition table cannot be read"
tm send-keys -t refused x
expect_screen refused "Remove Array Drive not possible." "the removal is refused"
tm send-keys -t refused x
expect_screen refused "Build/Rebuild Progress" "the menu stays"
expect_state "$state" "array drive 3:" "the array is still there"
tm send-keys -t refused Escape
leave_and_quit refused
# ... or the administrator confirms the warning.
start admin 80 25 "$state" "$console" -ZORADMIN
open_advanced admin 0 a "$list_title" || fail "the array drive list did not open" admin
open_drive_menu admin 1
tm send-keys -t admin r
expect_screen admin "No information on partitions available," "the administrator's partition message"
tm send-keys -t admin x
expect_screen admin "and may be in use by the Operating System." "the administrator's warning"
tm send-keys -t admin y
expect_screen admin "$list_title" "the list after the administrator's removal"
expect_no_state "$state" "array drive 3:" "the array is removed"
expect_state "$state" "logical drive 3: disk ready" "its members stay logical drives"
leave_and_quit admin
state=$(strict_preset maintenance)
start remove 80 25 "$state" "$console" -PARTITION
open_advanced remove 0 a "$list_title" || fail "the array drive list did not open" remove
open_drive_menu remove 1
tm send-keys -t remove r
expect_screen remove "the selected drive ? (Y/N)" "the removal question"
tm send-keys -t remove y
expect_screen remove "$list_title" "the list after the removal"
expect_absent remove "RAID0    ready" "the RAID-0 array is gone from the list"
expect_no_state "$state" "array drive 3:" "the array is removed without the check"
leave_and_quit remove

terminal_done
