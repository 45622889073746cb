#!/usr/bin/env bash
# The enclosure and fault-bus screens in a real terminal on emulated
# controllers, in parts that run as tests of their own.
#
# Part "safte": an intelligent enclosure's status page (alarm, door, power
# supplies, fans, sensors, F10 after the enclosure changed) and its slot
# screen (assigning and freeing a disk, a disk the enclosure placed itself,
# an enclosure that places all its disks, leaving without a change; the
# status page of an enclosure without alarm and door lock).
# Part "faultbus": the intelligent fault bus's notices, its settings
# (switching a channel on and saving), the channel states with both pages
# and the LED tests.
# Part "enclosures": the non-intelligent enclosures: the list, renaming,
# assigning a slot (both kept over a restart), one not configured yet.
# Part "cluster": the cluster channels on a Fibre Channel and a SCSI
# channel, the host drives' write-back caches (also after a refused save),
# and the removal of the enclosure configurations of both kinds.
# Parts "refused_enclosures" and "refused_bus": each screen whose request
# the controller refuses shows the error display, and the enclosure lines
# of the emulator's state stay as they were.
set -u
usage="usage: faultbus_terminal_test.sh <mardune> <rqdxemu> safte|faultbus|enclosures|cluster|refused_enclosures|refused_bus"
console=$(realpath "${1:?$usage}")
emulator=$(realpath "${2:?$usage}")
part=${3:?$usage}
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root
tm new-session -d -s keep "sleep 3600"

# The physical device list of the state's first controller, on line k.
open_device() {  # session state k
    start "$1" 80 25 "$2" "$console"
    open_advanced "$1" 0 p "Select Physical Drive" || fail "the physical device list" "$1"
    goto_line "$1" "$3"
    tm send-keys -t "$1" Enter
    expect_screen "$1" "Configure Disk" "the device's menu"
}
# The Configure Controller menu's entry by its hot key.
open_configure_entry() {  # session state key title
    start "$1" 80 25 "$2" "$console"
    open_advanced "$1" 0 c "Controller Settings" || fail "the Configure Controller menu" "$1"
    tm send-keys -t "$1" "$3"
    expect_screen "$1" "$4" "the screen of entry $3"
}
# Answers a question that must show.
answer() {  # session question key what
    expect_screen "$1" "$2" "$4"
    tm send-keys -t "$1" "$3"
    expect_gone "$1" "$2" "$4: the question closes"
}
# The keys move to an entry; Enter opens its value menu, which shows the
# text, and its second value is taken, after which the line shows.
take_second_value() {  # session keys menu-text line what
    [[ -n $2 ]] && tm send-keys -t "$1" $2
    tm send-keys -t "$1" Enter
    expect_screen "$1" "$3" "$5: the value menu"
    tm send-keys -t "$1" Down Enter
    expect_screen "$1" "$4" "$5"
}
# Line k of the slot screen takes the first disk offered, and the
# configuration is saved.
assign_slot() {  # session k shown what
    goto_line "$1" "$2"
    tm send-keys -t "$1" Enter
    expect_screen "$1" "Select Disk" "$4: the disk choice"
    tm send-keys -t "$1" Enter
    expect_screen "$1" "$3" "$4: the slot holds the disk on the screen"
    tm send-keys -t "$1" Escape
    answer "$1" "Do you want to save the current configuration ? (Y/N)" y "$4: the save question"
}
# The lines of the emulator's state that the enclosure, fault-bus and
# cluster screens change.
held() {  # state
    emu "$1" show | grep -E '^      slot |door |configuration: |entry: |fault bus |LED test|write-back cache'
}
# The next request of the opcode is refused (with --once) or every one is.
refuse() {  # state opcode [--once]
    emu "$1" fault add --ioctl 0x4A00 --opcode "$2" --status 6 "${@:3}" >/dev/null || fail "fault add $2" keep
}
# The held lines are still the ones given.
expect_held() {  # state before what
    [[ $(held "$1") == "$2" ]] || { fail "$3: the enclosure lines changed" keep; diff <(echo "$2") <(held "$1"); }
}

safte_part() {
# --- the status page ---------------------------------------------------------
state=$(preset enclosures)
open_device st "$state" 4
tm send-keys -t st e
expect_screen st "Enclosure Status" "the status page"
for text in "Audible Alarm Status ......... (Off)" "Door Lock Status ............. (Unlocked)" \
    "Power supply  0 status ....... (Operational and on)" "Power supply  1 status ....... (Operational and off)" \
    "Fan  0 status ................ (Operational)" "Fan  1 status ................ (Present)" \
    "Fan  2 status ................ (Not present)" "Fan  6 status ................ (Malfunctioning)" \
    "Fan  7 status ................ (Present)" "Enclosure temperature ........ (Out of range)" \
    "Temperature sensor  0 ........ (25 °C / 77 °F  OK)" "Temperature sensor  1 ........ (27 °C / 81 °F" \
    "F10: Refresh Info"; do
    expect_screen st "$text" "status line"
done
# The alarm: On from the value menu, then the question.
tm send-keys -t st Enter
expect_screen st "On " "the alarm's value menu"
tm send-keys -t st Down Enter
answer st "Do you want to change the status ? (Y/N)" y "the alarm question"
expect_screen st "Audible Alarm Status ......... (On)" "the alarm read again after the change"
expect_state "$state" "alarm on, door unlocked" "the enclosure's alarm is on"
# The door: locked after the question; no is no change.
tm send-keys -t st Down Enter
answer st "Do you want to change the status ? (Y/N)" n "the door question answered no"
expect_screen st "Door Lock Status ............. (Unlocked)" "no to the door question keeps it unlocked"
tm send-keys -t st Enter
answer st "Do you want to change the status ? (Y/N)" y "the door question"
expect_screen st "Door Lock Status ............. (Locked)" "the door shows locked"
expect_state "$state" "alarm on, door locked" "the enclosure's door is locked"
tm send-keys -t st Enter
answer st "Do you want to change the status ? (Y/N)" y "the unlock question"
expect_screen st "Door Lock Status ............. (Unlocked)" "the door is unlocked again"
# F10 reads what the enclosure reports now, on the same line.
emu "$state" enclosure 0 0 6 --fan 2=1 --supply 0=32 --alarm off --door locked >/dev/null || fail "rqdxemu enclosure" st
expect_screen st "Fan  2 status ................ (Not present)" "no change before F10"
tm send-keys -t st F10
expect_screen st "Fan  2 status ................ (Malfunctioning)" "F10 reads the fan's new state"
expect_screen st "Power supply  0 status ....... (Not present)" "F10 reads the supply's new state"
expect_screen st "Audible Alarm Status ......... (Off)" "F10 reads the alarm switched off"
expect_screen st "Door Lock Status ............. (Locked)" "F10 reads the door locked"
escape_from st "Enclosure Status" "Escape leaves the status page"
leave_and_quit st

# --- the slot screen ---------------------------------------------------------
open_device sl "$state" 4
tm send-keys -t sl n
expect_screen sl "Enclosure Slot Configuration" "the slot screen"
expect_screen sl "ENTER: Add/Remove Disk" "a SAF-TE enclosure's footer"
expect_screen sl "No hard disk installed in this slot" "a free slot"
# Slot 3 takes the free disk at target 3.
goto_line sl 3
tm send-keys -t sl Enter
expect_screen sl "Select Disk" "the disk choice"
expect_screen sl "SCSI-A 3" "the disk at the slot's target"
tm send-keys -t sl Enter
expect_gone sl "Select Disk" "the choice closes"
# Slot 0 is freed.
goto_line sl 0
tm send-keys -t sl Enter
tm send-keys -t sl Escape
answer sl "Do you want to save the current configuration ? (Y/N)" y "the save question"
expect_state "$state" "slot 3 (target 3): channel 0 target 3" "slot 3 holds the disk"
expect_state "$state" "slot 0 (target 0): free" "slot 0 is free"
# The list reopened shows the assignment read back.
expect_screen sl "Select Physical Drive" "the device list after the slot screen"
tm send-keys -t sl Enter
expect_screen sl "Configure Disk" "the device's menu again"
tm send-keys -t sl n
expect_screen sl "Enclosure Slot Configuration" "the slot screen again"
expect_screen sl "   3   SCSI-A 3" "the reopened list shows slot 3's disk"
expect_screen sl "   0   No hard disk installed in this slot" "the reopened list shows slot 0 free"
# Leaving without a change asks nothing and writes nothing.
before=$(emu "$state" show | grep -F "slot ")
escape_from sl "Enclosure Slot Configuration" "Escape without a change"
expect_absent sl "Do you want to save the current configuration" "no question without a change"
[[ $(emu "$state" show | grep -F "slot ") == "$before" ]] || fail "a slot screen left unchanged wrote the slots" sl
leave_and_quit sl

# A disk the enclosure placed itself cannot be moved.
placed=$(preset faultbus)
open_device pl "$placed" 4
tm send-keys -t pl n
expect_screen pl "Enclosure Slot Configuration" "the slot screen of the placed disk"
goto_line pl 0
tm send-keys -t pl Enter
expect_screen pl "This disk is configured automatically." "a disk the enclosure placed"
tm send-keys -t pl Enter
expect_gone pl "This disk is configured automatically." "the notice closes"
leave_and_quit pl

# An enclosure that places all its disks only shows its slots (its
# processor is line 8).
open_device k2 "$state" 8
tm send-keys -t k2 n
expect_screen k2 " Slot  Chn    ID LUN  Vendor" "the slot screen of the self-placing enclosure"
expect_screen k2 "   0   SCSI-B 0" "its first slot holds the disk the enclosure placed"
expect_screen k2 "   2   No hard disk installed in this slot" "its third slot is free"
expect_absent k2 "ENTER: Add/Remove Disk" "no Enter footer for the self-placing enclosure"
goto_line k2 2
tm send-keys -t k2 Enter
# The Up behind it moves the bar only if Enter was read and opened nothing.
tm send-keys -t k2 Up
expect_bar k2 "   1   SCSI-B 1   0 i TALLIS" "the key behind Enter reaches the slot list"
expect_absent k2 "Select Disk" "Enter does nothing there"
# Its status page: no alarm and no door lock, and Enter there asks nothing.
escape_from k2 " Slot  Chn    ID LUN  Vendor" "the slot screen closes"
expect_screen k2 "Select Physical Drive" "the device list"
tm send-keys -t k2 Enter
expect_screen k2 "Configure Disk" "the processor's menu"
tm send-keys -t k2 e
expect_screen k2 "Audible Alarm Status ......... (Not available)" "an enclosure without alarm"
expect_screen k2 "Door Lock Status ............. (Not available)" "an enclosure without door lock"
expect_screen k2 "Fan  0 status ................ (" "its one fan"
# The F10 behind each Enter shows the fan's new state only if the Enter was
# read and opened nothing that took the F10.
tm send-keys -t k2 Enter
emu "$state" enclosure 0 1 5 --fan 0=1 >/dev/null || fail "rqdxemu enclosure" k2
tm send-keys -t k2 F10
expect_screen k2 "Fan  0 status ................ (Malfunctioning)" "the F10 behind Enter on the alarm line"
expect_absent k2 "Do you want to change the status" "Enter on the alarm line of an enclosure without alarm"
expect_absent k2 "│Off│" "no value menu for an alarm that is not there"
tm send-keys -t k2 Down Enter
emu "$state" enclosure 0 1 5 --fan 0=0 >/dev/null || fail "rqdxemu enclosure" k2
tm send-keys -t k2 F10
expect_screen k2 "Fan  0 status ................ (Operational)" "the F10 behind Enter on the door line"
expect_absent k2 "Do you want to change the status" "Enter on the door line of an enclosure without door lock"
expect_screen k2 "Audible Alarm Status ......... (Not available)" "the page stays"
leave_and_quit k2
}

faultbus_part() {
# --- settings: channel C switched on and saved --------------------------------
state=$(preset modern)
open_configure_entry fb "$state" i "This feature can only be used with a"
tm send-keys -t fb Enter
expect_screen fb "Intelligent Fault Bus" "the fault-bus menu"
tm send-keys -t fb c
expect_screen fb "Fault Bus Settings" "the settings"
expect_screen fb "Fault Bus Chn. SCSI-A .......... (Not installed)" "channel A has no fault bus"
expect_screen fb "Fault Bus Chn. SCSI-C .......... (Disabled)" "channel C's fault bus is off"
# Channels A and B cannot be chosen: Down from SHELF Error lands on C.
tm send-keys -t fb Down Down Down Enter
expect_screen fb "Enabled " "the value menu of channel C"
tm send-keys -t fb Down Enter
expect_screen fb "Fault Bus Chn. SCSI-C .......... (Enabled)" "channel C shows Enabled"
# Up from channel C passes over B and A to SHELF Error, whose value menu opens.
take_second_value fb Up "│Off│" "SHELF Error -> Audible Alarm ... (On)" "Up from channel C: SHELF Error switched on"
expect_screen fb "Fault Bus Chn. SCSI-A .......... (Not installed)" "channel A is still not installed"
expect_screen fb "Fault Bus Chn. SCSI-B .......... (Not installed)" "channel B is still not installed"
tm send-keys -t fb Escape
answer fb "Do you want to save the changes ? (Y/N)" y "the save question"
expect_state "$state" "fault bus block 2 (running): auto hot plug 0, SHELF monitoring 0, SHELF alarm 1, enable 0 0 1" \
    "channel C's fault bus and the SHELF alarm are switched on, A and B untouched"
# --- channel states ------------------------------------------------------------
tm send-keys -t fb v
expect_screen fb "Fault Bus States" "the channel states"
expect_screen fb "1    LED on              Remove/Insert Disk" "the LED legend"
expect_screen fb "State Detect ID0  ID1  ID2  ID3  ID4  ID5  ID6  ID7" "page 0's ids"
expect_screen fb "SCSI-C   Enabled       0     NA      -2" "channel C enabled without configured disks"
expect_screen fb "SCSI-A   Not installed 0     NA" "channel A"
tm send-keys -t fb F4
expect_screen fb "ID8  ID9  ID10 ID11" "F4 shows the next ids"
tm send-keys -t fb F2
expect_screen fb "State Detect ID0  ID1" "F2 shows the first ids again"
escape_from fb "State Detect ID0" "Escape closes the channel states"
# --- LED tests -----------------------------------------------------------------
tm send-keys -t fb p
expect_screen fb "Choose Test" "the LED tests"
tm send-keys -t fb Down Enter
expect_state "$state" "LED test: channel 2 code 4095" "LEDs on lights every slot of channel C"
tm send-keys -t fb Down Enter
expect_state "$state" "LED test: channel 2 code 273" "slow blinking"
tm send-keys -t fb Down Enter
expect_state "$state" "LED test: channel 2 code 1365" "quick blinking"
tm send-keys -t fb Up Up Up Enter
expect_state "$state" "LED test: off" "the standard test ends it"
leave_and_quit fb

# --- the states of a bus in every state ------------------------------------------
busy=$(preset faultbus)
open_configure_entry fs "$busy" i "This feature can only be used with a"
tm send-keys -t fs Enter
tm send-keys -t fs v
expect_screen fs "Fault Bus States" "the channel states of the busy bus"
expect_screen fs "SCSI-C   Not available 23456 Not OK  0    -2   -2   1" \
    "the counter modulo 100000, the SHELF fault and the codes of working and gone disks"
escape_from fs "SCSI-C   Not available 23456" "Escape closes the channel states"
tm send-keys -t fs c
expect_screen fs "Fault Bus Chn. SCSI-C .......... (Not available)" "the blocks differ"
# SHELF monitoring and channel C switched on in both blocks: the states show
# the running bus with its counter past 99999 and the SHELF fault.
take_second_value fs Down "│Off│" "SHELF Monitoring ............... (On)" "SHELF monitoring switched on"
take_second_value fs "Down Down" "Enabled " "Fault Bus Chn. SCSI-C .......... (Enabled)" "channel C switched on"
tm send-keys -t fs Escape
answer fs "Do you want to save the changes ? (Y/N)" y "the save question"
expect_state "$busy" "fault bus block 1 (stored): auto hot plug 0, SHELF monitoring 1, SHELF alarm 0, enable 0 0 1" \
    "both blocks switch channel C on"
tm send-keys -t fs v
expect_screen fs "SCSI-C   Enabled       23456 Not OK  0    -2   -2   1" \
    "the enabled bus: the counter modulo 100000, the SHELF fault and the codes"
expect_state "$busy" "fault bus channel 2: swap counter 123456, SHELF fault" "the controller's counter is past 99999"
leave_and_quit fs
}

enclosures_part() {
state=$(preset enclosures)
open_configure_entry ne "$state" n "Select Enclosure"
expect_screen ne " 0   KESTREL       SHELF 8       Configured" "the first enclosure"
expect_screen ne " 1   KESTREL       SHELF 4       Configured" "the second enclosure"
# F4 renames the second one.
tm send-keys -t ne Down F4
expect_screen ne "Enclosure Vendor:" "the vendor field"
tm send-keys -t ne End; for ((i = 0; i < 12; ++i)); do tm send-keys -t ne BSpace; done
tm send-keys -t ne "ACME" Enter
expect_screen ne "Enclosure Name:" "the name field"
tm send-keys -t ne End; for ((i = 0; i < 12; ++i)); do tm send-keys -t ne BSpace; done
tm send-keys -t ne "RACK 9" Enter
expect_screen ne " 1   ACME          RACK 9        Configured" "the new vendor and name"
expect_state "$state" 'configuration: vendor "ACME" name "RACK 9", 1 entries' "the names are stored"
# Enter: slot 1 takes the free disk.
tm send-keys -t ne Enter
expect_screen ne "Enclosure Slot Configuration" "the slots"
expect_screen ne "   0   SCSI-C 3" "the configured disk in slot 0"
tm send-keys -t ne Down Enter
expect_screen ne "Select Disk" "the disk choice"
tm send-keys -t ne Enter
expect_screen ne "   1   SCSI-A 3" "slot 1 holds the disk"
tm send-keys -t ne Escape
answer ne "Do you want to save the current configuration ? (Y/N)" y "the save question"
expect_state "$state" "entry: enclosure 1 channel 0 target 3 slot 1" "the new entry"
expect_state "$state" 'configuration: vendor "ACME" name "RACK 9", 2 entries' "the names kept with the entries"
leave_and_quit ne
# A restart shows both.
open_configure_entry n2 "$state" n "Select Enclosure"
expect_screen n2 " 1   ACME          RACK 9        Configured" "the names after a restart"
tm send-keys -t n2 Down Enter
expect_screen n2 "   1   SCSI-A 3" "the slot after a restart"
leave_and_quit n2

# An enclosure without a configuration cannot be renamed.
modern=$(preset modern)
open_configure_entry nm "$modern" n "Select Enclosure"
expect_screen nm " 0                               Not Configured" "the enclosure not configured"
tm send-keys -t nm F4
answer nm "You must configure the enclosure first!" Enter "the notice"
leave_and_quit nm
}

cluster_part() {
# --- a Fibre Channel loop and a SCSI channel --------------------------------------
state=$(preset clusterfc)
open_configure_entry cl "$state" l "Cluster Channels"
expect_screen cl "Clustering Chn. FCAL-A .......... (Disabled)" "the loop"
tm send-keys -t cl Down Enter
answer cl "Clustering is supported on Fibre Channels only!" Enter "the SCSI channel"
tm send-keys -t cl Up Enter
expect_screen cl "Enabled " "the loop's value menu"
tm send-keys -t cl Down Enter
expect_screen cl "Clustering Chn. FCAL-A .......... (Enabled)" "the loop shows Enabled"
tm send-keys -t cl Escape
answer cl "Do you want to save the changes ? (Y/N)" y "the save question"
answer cl "The changes will take effect after reboot" Enter "the reboot notice"
expect_state "$state" "fault bus block 2 (running): auto hot plug 0, SHELF monitoring 0, SHELF alarm 0, enable 0 0; cluster mask 0x01" \
    "the loop is a cluster channel"
expect_state "$state" "host drive 0 write-back cache off" "the cluster drive's write-back cache goes off"
expect_state "$state" "host drive 1 write-back cache on" "the plain drive's write-back cache goes on"
leave_and_quit cl

# --- a cluster setting the controller refuses: written, or stored ------------------
# Neither the mask nor a host drive's write-back cache changes; a refused
# store leaves the stored block as it was (the running block took the write).
for opcode in 0x2B 0x2C; do
    s=$(preset clusterfc) cr=cr$opcode
    open_configure_entry "$cr" "$s" l "Cluster Channels"
    refuse "$s" "$opcode"
    before=$(held "$s" | grep -v "block 2 (running)")
    take_second_value "$cr" "" "Enabled " "Clustering Chn. FCAL-A .......... (Enabled)" "the loop switched on ($opcode)"
    tm send-keys -t "$cr" Escape
    answer "$cr" "Do you want to save the changes ? (Y/N)" y "the save question ($opcode)"
    error_box "$cr" "the cluster channels refused ($opcode)"
    expect_absent "$cr" "The changes will take effect after reboot" "no reboot notice after a refusal ($opcode)"
    [[ $(held "$s" | grep -v "block 2 (running)") == "$before" ]] ||
        fail "the refused cluster setting ($opcode) changed the mask or a write-back cache: $(held "$s")" "$cr"
    expect_state "$s" "host drive 0 write-back cache on" "the cluster drive's cache stays ($opcode)"
    expect_state "$s" "host drive 1 write-back cache off" "the plain drive's cache stays ($opcode)"
    leave_and_quit "$cr"
done

# --- removal of the enclosure configurations ---------------------------------------
enc=$(preset enclosures)
open_configure_entry rm "$enc" r "Remove Configuration"
tm send-keys -t rm Enter
answer rm "will be removed. Do you want to continue? (Y/N)" y "the SAF-TE removal question"
expect_state "$enc" "slot 0 (target 0): free" "the SAF-TE slots are free"
expect_state "$enc" "configuration: vendor \"KESTREL\" name \"SHELF 8\", 3 entries" "the fault-bus configuration stays"
tm send-keys -t rm r
expect_screen rm "Remove Configuration" "the removal again"
tm send-keys -t rm Down Enter
answer rm "will be removed. Do you want to continue? (Y/N)" n "no to the removal"
tm send-keys -t rm r
tm send-keys -t rm Down Enter
answer rm "will be removed. Do you want to continue? (Y/N)" y "the fault-bus removal question"
expect_state "$enc" "configuration: vendor \"\" name \"\", 0 entries" "the fault-bus configurations are removed"
leave_and_quit rm
}

refused_enclosures_part() {
# --- the SAF-TE status page: the alarm switch refused ---------------------------------
s=$(preset enclosures)
before=$(held "$s")
open_device rs "$s" 4
tm send-keys -t rs e
expect_screen rs "Audible Alarm Status ......... (Off)" "the status page"
refuse "$s" 0x20002 --once
tm send-keys -t rs Enter
expect_screen rs "On " "the alarm's value menu"
tm send-keys -t rs Down Enter
answer rs "Do you want to change the status ? (Y/N)" y "the alarm question"
error_box rs "the alarm switch refused"
expect_screen rs "Audible Alarm Status ......... (Off)" "the page read again shows the alarm off"
expect_held "$s" "$before" "the refused alarm switch"
# The status read refused: the error display, and the page closes.
refuse "$s" 0x20002 --once
tm send-keys -t rs F10
error_box rs "the status read refused"
expect_gone rs "Enclosure Status" "a refused read leaves the page"
leave_and_quit rs

# --- the SAF-TE slot screen: the assignment refused --------------------------------------
open_device rl "$s" 4
tm send-keys -t rl n
expect_screen rl "ENTER: Add/Remove Disk" "the slot screen"
refuse "$s" 0x20010
assign_slot rl 3 "   3   SCSI-A 3" "slot 3"
error_box rl "the slot assignment refused"
expect_held "$s" "$before" "the refused slot assignment"
leave_and_quit rl
emu "$s" fault clear >/dev/null

# --- non-intelligent enclosures: the list, a name and the slots refused ------------------
for opcode in 0x20022 0x20021; do
    nl=nl$opcode
    start "$nl" 80 25 "$s" "$console"
    open_advanced "$nl" 0 c "Controller Settings" || fail "the Configure Controller menu" "$nl"
    refuse "$s" "$opcode" --once
    tm send-keys -t "$nl" n
    error_box "$nl" "the enclosure list's read ($opcode) refused"
    expect_absent "$nl" "Select Enclosure" "no list after a refused read ($opcode)"
    leave_and_quit "$nl"
done
open_configure_entry nn "$s" n "Select Enclosure"
refuse "$s" 0x20020
tm send-keys -t nn Down F4
expect_screen nn "Enclosure Vendor:" "the vendor field"
tm send-keys -t nn "X" Enter
expect_screen nn "Enclosure Name:" "the name field"
tm send-keys -t nn "Y" Enter
error_box nn "the new names refused"
expect_screen nn " 1   KESTREL       SHELF 4       Configured" "the list keeps the old names"
expect_held "$s" "$before" "the refused names"
# The slot screen's save: the old configuration sent back first is refused.
emu "$s" fault clear >/dev/null
refuse "$s" 0x20024
tm send-keys -t nn Enter
expect_screen nn "Enclosure Slot Configuration" "the slots"
assign_slot nn 1 "   1   SCSI-A 3" "slot 1"
error_box nn "the slot configuration refused"
expect_held "$s" "$before" "the refused slot configuration"
leave_and_quit nn
emu "$s" fault clear >/dev/null

# --- the removal of the enclosure configurations refused ---------------------------------
for k in "1:0" "2:1"; do
    rr=rr${k%%:*}
    open_configure_entry "$rr" "$s" r "Remove Configuration"
    refuse "$s" 0x20025
    for ((i = 0; i < ${k#*:}; ++i)); do tm send-keys -t "$rr" Down; done
    tm send-keys -t "$rr" Enter
    answer "$rr" "will be removed. Do you want to continue? (Y/N)" y "the removal question (selector ${k%%:*})"
    error_box "$rr" "the removal refused (selector ${k%%:*})"
    expect_held "$s" "$before" "the refused removal (selector ${k%%:*})"
    leave_and_quit "$rr"
    emu "$s" fault clear >/dev/null
done
}

refused_bus_part() {
# --- the fault bus: channel states, LED test and settings refused -------------------------
s=$(preset faultbus)
before=$(held "$s")
open_configure_entry rb "$s" i "This feature can only be used with a"
tm send-keys -t rb Enter
expect_screen rb "Intelligent Fault Bus" "the fault-bus menu"
refuse "$s" 0x50 --once
tm send-keys -t rb v
error_box rb "the channel states refused"
expect_gone rb "Fault Bus States" "no states after a refused read"
expect_screen rb "Perform LED Tests" "back in the fault-bus menu"
refuse "$s" 0x51
tm send-keys -t rb p
expect_screen rb "Choose Test" "the LED tests"
tm send-keys -t rb Down Enter
error_box rb "the LED test refused"
expect_held "$s" "$before" "the refused LED test"
escape_from rb "Choose Test" "the LED tests close"
for opcode in 0x2B 0x2C; do
    emu "$s" fault clear >/dev/null
    refuse "$s" "$opcode"
    tm send-keys -t rb c
    expect_screen rb "Fault Bus Settings" "the settings ($opcode)"
    take_second_value rb "" "Enabled " "Auto Hot Plug .................. (Enabled)" "Auto Hot Plug switched on ($opcode)"
    tm send-keys -t rb Escape
    answer rb "Do you want to save the changes ? (Y/N)" y "the save question ($opcode)"
    error_box rb "the settings refused ($opcode)"
    if [[ $opcode == 0x2B ]]; then
        expect_held "$s" "$before" "the refused settings write"
    else  # the running block took the write; the stored one stays
        [[ $(held "$s" | grep -v "block 2 (running)") == "$(grep -v "block 2 (running)" <<<"$before")" ]] ||
            fail "the refused store changed the enclosure lines: $(held "$s")" rb
    fi
done
leave_and_quit rb
}

case $part in
    safte) safte_part ;;
    faultbus) faultbus_part ;;
    enclosures) enclosures_part ;;
    cluster) cluster_part ;;
    refused_enclosures) refused_enclosures_part ;;
    refused_bus) refused_bus_part ;;
    *) echo "$usage"; exit 2 ;;
esac
terminal_done
