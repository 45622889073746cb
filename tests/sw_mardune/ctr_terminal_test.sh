#!/usr/bin/env bash
# The Configure Controller menu and the controller settings dialog in a real
# terminal on emulated controllers: the menu's entries and the alarm key,
# the dialog's forms by channel kind and bus (SATA, two, three and four
# lines per SCSI channel, a Fibre Channel channel left out, a board that
# terminates its channels itself), saving and not saving, the BIOS removal
# question, the firmware's feature gates, the bus speed notice, the
# Non-Build mode key and the advanced settings; each checked on the screen
# and in the emulator's state.
set -u
console=$(realpath "${1:?usage: ctr_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: ctr_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# The Configure Controller menu of the state's first controller.
open_configure() {  # session state [keywords ...]
    local session=$1 state=$2
    shift 2
    start "$session" 80 25 "$state" "$console" "$@"
    expect_screen "$session" "Select Controller" "the controller list"
    tm send-keys -t "$session" Enter
    expect_screen "$session" "Express Setup" "the main menu"
    tm send-keys -t "$session" F4
    expect_screen "$session" "Advanced Setup" "the Advanced main menu"
    tm send-keys -t "$session" c
    expect_screen "$session" "Controller Settings" "the Configure Controller menu"
}
# The controller settings dialog.
open_settings() {  # session state [keywords ...]
    open_configure "$@"
    tm send-keys -t "$1" Enter
    expect_screen "$1" "Memory Test" "the controller settings dialog"
}
# The session ends with the console in it: what it changed is in the state already.
leave() {  # session
    tm kill-session -t "$1"
}
block1() { emu "$1" show | grep -F 'block 1 (stored)'; }

# --- the menu: entries by the controller's rules, F4 switches the alarm off --
modern=$(preset modern)
open_configure menu "$modern"
expect_screen menu "F4: Disable Alarm" "the alarm footer while the alarm is on"
expect_screen menu "BBU Information" "a controller with a battery unit shows its page"
expect_screen menu "Non-Intelligent Enclosures" "firmware level 40 shows the enclosure entries"
# Disabled entries (whose screens are not built, or whose rules say so)
# show in the disabled colours; enabled ones in others, with their hot-key
# letter marked (so the text after that letter is looked up).
disabled=$(sgr_before "$(tm capture-pane -p -e -t menu)" "Firmware Update")
for entry in "Intelligent Fault Bus" "Cluster Settings" "Clear Log Buffer" "Remove Enclosure Config."; do
    expect_colours menu "$entry" "$disabled" "$entry is disabled"
done
expect_enabled() {  # session text-after-the-hot-key what
    local got
    got=$(sgr_before "$(tm capture-pane -p -e -t "$1")" "$2")
    [[ $got != "$disabled" ]] || fail "$3: \"$2\" shows in the disabled colours" "$1"
}
for entry in "dvanced Settings" "eriodic Tasks/Tests" "BU Information"; do
    expect_enabled menu "$entry" "$entry is enabled"
done
tm send-keys -t menu F4
expect_screen menu "Disabling the audible alarm will turn off the alarm, but" "F4: the alarm notice"
tm send-keys -t menu x
expect_gone menu "Controller Settings" "the menu closes after the alarm is off"
expect_state "$modern" "settings: alarm off" "F4 switched the alarm off"
tm send-keys -t menu c
expect_screen menu "Controller Settings" "the menu again"
expect_absent menu "F4: Disable Alarm" "no alarm footer with the alarm off"
tm send-keys -t menu F4
expect_stays menu "Controller Settings" "F4 is no key without the alarm"
leave menu

# With ZORADMIN the log can be cleared.
admin=$(preset modern)
open_configure admin "$admin" -ZORADMIN
expect_screen admin "Clear Log Buffer" "the menu in administrator mode"
expect_enabled admin "ar Log Buffer" "administrator mode enables Clear Log Buffer"
leave admin

# --- modern: four lines per channel; Cache Off and CD-ROM Boot saved ----------
open_settings set "$modern"
expect_screen set "Chn. SCSI-A: Termination ........ (On)" "the first channel's termination"
expect_screen set "             Domain Validation .. (Off)" "the domain validation line"
expect_screen set "             Max. Bus Speed ..... ( 320MB/s )" "the bus speed line of fast-bus firmware 40"
tm send-keys -t set c
expect_screen set "Off" "the cache's value menu"
tm send-keys -t set Up Enter
expect_screen set "Cache ............................ (Off)" "Cache Off"
tm send-keys -t set r
sleep 0.2
tm send-keys -t set Down Enter
expect_screen set "CD-ROM Boot ...................... (Enabled)" "CD-ROM Boot Enabled"
tm send-keys -t set Escape
expect_screen set "Do you want to save the changes ? (Y/N)" "the save question"
tm send-keys -t set y
expect_gone set "Memory Test" "the dialog ends after saving"
expect_state "$modern" "cache off, delayed write on" "the cache is off"
block1 "$modern" | grep -qF "[100-103] 00 02 80 00" || fail "CD-ROM boot: bit 7 of byte 102 ($(block1 "$modern"))" set
tm send-keys -t set Enter
expect_screen set "Cache ............................ (Off)" "the reopened dialog says Off"
expect_screen set "CD-ROM Boot ...................... (Enabled)" "and CD-ROM boot enabled"
# Without a change Escape asks nothing.
tm send-keys -t set Escape
expect_absent set "Do you want to save the changes" "no question without a change"
leave set

# --- no to the save question writes nothing -----------------------------------
kept=$(preset modern)
before=$(block1 "$kept")
open_settings no "$kept"
tm send-keys -t no c
sleep 0.2
tm send-keys -t no Up Enter
expect_screen no "Cache ............................ (Off)" "Cache Off in the dialog"
tm send-keys -t no r
sleep 0.2
tm send-keys -t no Down Enter
expect_screen no "CD-ROM Boot ...................... (Enabled)" "CD-ROM Boot Enabled in the dialog"
tm send-keys -t no Escape
expect_screen no "Do you want to save the changes ? (Y/N)" "the save question"
tm send-keys -t no n
expect_gone no "Memory Test" "no ends the dialog"
expect_state "$kept" "cache on, delayed write on" "no: the cache stays on"
[[ $(block1 "$kept") == "$before" ]] || fail "no: the block changed ($(block1 "$kept"))" no

# --- BIOS "Removed" needs a yes; F9 switches the build mode; bus speed -----
tm send-keys -t no Enter
expect_screen no "Memory Test" "the dialog again"
tm send-keys -t no b
expect_screen no "Removed" "the BIOS menu"
tm send-keys -t no Down Down Enter
expect_screen no "WARNING: If you remove the Controller BIOS, you will not be able" "the BIOS removal question"
tm send-keys -t no n
expect_screen no "BIOS ............................. (Enabled)" "no keeps the BIOS enabled"
tm send-keys -t no F9
expect_screen no "This sets the firmware in the 'Non-Build' mode." "F9 in build mode"
tm send-keys -t no y
expect_gone no "This sets the firmware" "yes to the Non-Build question"
expect_state "$kept" "Non-Build mode on" "F9 and yes: Non-Build mode"
tm send-keys -t no F9
expect_screen no "This sets the firmware in the normal 'Build' mode." "F9 in Non-Build mode"
tm send-keys -t no n
expect_state "$kept" "Non-Build mode on" "no keeps the Non-Build mode"
# The fourth line of the first channel group: the bus speed.
tm send-keys -t no Escape
tm send-keys -t no Enter
expect_screen no "Memory Test" "the dialog once more"
for _ in $(seq 16); do tm send-keys -t no Down; done
tm send-keys -t no Enter
expect_screen no " 160MB/s " "the bus speed menu"
tm send-keys -t no Down Enter
expect_screen no "This affects transfer rates of all devices on this SCSI channel." "160 MB/s: the notice"
tm send-keys -t no x
expect_screen no "             Max. Bus Speed ..... ( 160MB/s )" "160 MB/s chosen"
tm send-keys -t no Escape
expect_screen no "Do you want to save the changes ? (Y/N)" "the save question"
tm send-keys -t no y
expect_gone no "Memory Test" "saved"
block1 "$kept" | grep -qF "[12-21] 01 00 00 00 a7 87 87" || fail "160 MB/s: bit 5 of channel A's byte ($(block1 "$kept"))" no
expect_state "$kept" "cache on, delayed write on" "the cache switches went along as they were"
leave no

# --- the advanced settings after their warning ------------------------------
adv=$(preset modern)
open_configure adv "$adv"
tm send-keys -t adv a
expect_screen adv "WARNING: These settings change the boot behaviour of the controller." "the warning"
tm send-keys -t adv x
expect_screen adv "Shrink BIOS after POST ...... (Auto)" "the advanced settings"
expect_screen adv "DPMEM mapping ............... (Move below 1MB)" "the DPMEM line"
tm send-keys -t adv Enter
expect_screen adv "Auto" "the shrink menu"
tm send-keys -t adv Up Enter
expect_screen adv "Shrink BIOS after POST ...... (On)" "shrink on"
tm send-keys -t adv Escape
expect_screen adv "Do you want to save the changes ? (Y/N)" "the save question"
tm send-keys -t adv y
expect_gone adv "Shrink BIOS" "saved"
block1 "$adv" | grep -qF "[100-103] 00 02 03 00" || fail "shrink on: bits 0 and 1 of byte 102, two bytes ($(block1 "$adv"))" adv
leave adv

# --- forms by bus and channel kind --------------------------------------------
form_case() {  # what preset expect-present expect-absent [set arguments ...]
    local what=$1 name=$2 present=$3 absent=$4 state
    shift 4
    state=$(preset "$name")
    (($#)) && emu "$state" set 0 "$@"
    open_settings form "$state"
    expect_screen form "$present" "$what"
    [[ -n $absent ]] && expect_absent form "$absent" "$what"
    leave form
}
form_case "bus kind 0x0A: three lines" modern "             Domain Validation .. (Off)" "Max. Bus Speed" channel0-bus=10
form_case "bus kind 0x0B at 38.00.03: three lines" modern "Domain Validation" "Max. Bus Speed" \
    channel0-bus=11 firmware=2.38.03
form_case "bus kind 0x0B at 38.00.04: four lines" modern "             Max. Bus Speed ..... ( 320MB/s )" "" \
    channel0-bus=11 firmware=2.38.04
form_case "legacy: two lines" legacy "             SCSI-ID ............ ( 7 )" "Domain Validation"
form_case "all SATA: the short form" sata "S.M.A.R.T. support ......... (Enabled)" "Chn." firmware=2.40.00
form_case "Fibre Channel first: the SCSI channels" fcscsi "Chn. SCSI-C: Termination ........ (On)" "Chn. FC" 
form_case "a self-terminating board" modern "Chn. SCSI-A: Termination ........ (Set by jumper)" "" \
    bus-code=0xFD board-id=0x202
form_case "a self-terminating board without a known id" modern "Chn. SCSI-A: Termination ........ (Error)" "" \
    bus-code=0xFD board-id=0x300

# --- legacy: the firmware cannot take the newer features --------------------
old=$(preset legacy)
open_settings gate "$old"
for k in "h:The Controller BIOS cannot handle this feature." "u:The required Firmware version is x.34.00 or higher." \
    "a:The required Firmware version is x.28.00 or higher." "t:The required Firmware version is x.42.00 or higher."; do
    tm send-keys -t gate "${k%%:*}"
    expect_screen gate "${k#*:}" "legacy, key ${k%%:*}"
    tm send-keys -t gate x
    expect_gone gate "${k#*:}" "the notice closes"
done
tm send-keys -t gate Escape
expect_absent gate "Do you want to save the changes" "nothing changed on legacy"
leave gate

# --- Fibre Channel first: the first group is the second channel -----------
fc=$(preset fcscsi)
open_settings fc "$fc"
for _ in $(seq 13); do tm send-keys -t fc Down; done
tm send-keys -t fc Enter
expect_screen fc "Auto" "the termination menu"
tm send-keys -t fc Up Enter
expect_screen fc "Chn. SCSI-B: Termination ........ (Off)" "channel B's termination off"
expect_screen fc "Chn. SCSI-C: Termination ........ (On)" "channel C's stays on"
tm send-keys -t fc Escape
expect_screen fc "Do you want to save the changes ? (Y/N)" "the save question"
tm send-keys -t fc y
expect_gone fc "Memory Test" "saved"
block1 "$fc" | grep -qF "[12-21] 01 00 00 00 87 07 87" || fail "channel 1's termination bit ($(block1 "$fc"))" fc
leave fc

terminal_done
