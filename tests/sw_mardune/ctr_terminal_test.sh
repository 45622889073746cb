#!/usr/bin/env bash
# The Configure Controller menu and its dialogs in a real terminal on
# emulated controllers, in two parts that run as tests of their own.
#
# Part "settings": the menu's entries and the alarm key,
# the dialog's forms by channel kind and bus (SATA, two, three and four
# lines per SCSI channel, a Fibre Channel channel left out, a board that
# terminates its channels itself), saving and not saving, the BIOS removal
# question, the firmware's feature gates, the bus speed notice, the
# Non-Build mode key and the advanced settings; each checked on the screen
# and in the emulator's state.
#
# Part "tasks": the periodic tasks (every period against today's day
# count, the start of a parity verification, the hot fix drive test), the
# battery page, the clearing of the log, the advanced cache parameters, and
# what each refused controller command shows and leaves as it was.
set -u
usage="usage: ctr_terminal_test.sh <mardune> <rqdxemu> settings|tasks"
console=$(realpath "${1:?$usage}")
emulator=$(realpath "${2:?$usage}")
part=${3:?$usage}
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root
# A session of its own keeps the private server up while the test's sessions come and go.
tm new-session -d -s keep "sleep 3600"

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

settings_part() {

# --- the menu: entries by the controller's rules, F4 switches the alarm off --
modern=$(preset modern)
open_configure menu "$modern"
expect_screen menu "F4: Disable Alarm" "the alarm footer while the alarm is on"
expect_screen menu "BBU Information" "a controller with a battery unit shows its page"
expect_screen menu "Non-Intelligent Enclosures" "firmware level 40 shows the enclosure entries"
# The entries the controller's rules leave enabled show in other colours
# than the log's clearing, which outside the administrator's mode is
# disabled, with their hot-key letter marked (so the text after that
# letter is looked up).
disabled=$(sgr_before "$(tm capture-pane -p -e -t menu)" "Clear Log Buffer")
expect_enabled() {  # session text-after-the-hot-key what
    local got
    got=$(sgr_before "$(tm capture-pane -p -e -t "$1")" "$2")
    [[ $got != "$disabled" ]] || fail "$3: \"$2\" shows in the disabled colours" "$1"
}
for entry in "irmware Update" "dvanced Settings" "eriodic Tasks/Tests" "BU Information" "ntelligent Fault Bus" \
    "uster Settings" "on-Intelligent Enclosures" "emove Enclosure Config."; do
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
# The Enter behind F4 opens the settings only if F4 left the menu in front.
tm send-keys -t menu F4
tm send-keys -t menu Enter
expect_screen menu "Memory Test" "F4 is no key without the alarm"
expect_state "$modern" "settings: alarm off" "the alarm stays off"
leave menu

# Legacy firmware 1.18 with its older block: no advanced settings, no
# periodic tasks, and no battery page without a battery unit.
legacy_menu=$(preset legacy)
open_configure lmenu "$legacy_menu"
for entry in "Advanced Settings" "Periodic Tasks/Tests"; do
    expect_colours lmenu "$entry" "$disabled" "legacy: $entry is disabled"
done
expect_enabled lmenu "ontroller Settings" "legacy: the controller settings"
expect_absent lmenu "BBU Information" "legacy: no battery unit, no page"
leave lmenu
# Above firmware level 41 the enclosure entries go.
level42=$(preset modern)
emu "$level42" set 0 firmware=2.42.00
open_configure m42 "$level42"
expect_screen m42 "Cluster Settings" "level 42: the menu"
expect_absent m42 "Non-Intelligent Enclosures" "level 42: no non-intelligent enclosures"
expect_absent m42 "Remove Enclosure Config." "level 42: no removal of enclosure configurations"
leave m42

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
# Without a change Escape asks nothing. The question would come while the
# dialog still shows: once it has closed, the Escape was read.
escape_from set "Memory Test" "Escape without a change closes the dialog"
expect_absent set "Do you want to save the changes" "no question without a change"
leave set

# --- no to the save question writes nothing -----------------------------------
kept=$(preset modern)
before=$(block1 "$kept")
open_settings no "$kept"
tm send-keys -t no c
tm send-keys -t no Up Enter
expect_screen no "Cache ............................ (Off)" "Cache Off in the dialog"
tm send-keys -t no r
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
escape_from no "Memory Test" "Escape closes the settings dialog"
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

# --- an older block: no BIOS drives, no "Disabled" BIOS, no advanced settings --
blk=$(preset modern)
emu "$blk" set 0 block-version=0x50000
open_configure blk "$blk"
expect_colours blk "Advanced Settings" "$disabled" "block 0x50000: the advanced settings are disabled"
tm send-keys -t blk Enter
expect_screen blk "Memory Test" "the settings on block 0x50000"
expect_colours blk "Supported BIOS Drives ............ ( 2 )" "$disabled" "block 0x50000: the BIOS drives are disabled"
expect_enabled blk "ETUP from Flash-RAM" "block 0x50000: SETUP from Flash-RAM stays"
tm send-keys -t blk b
expect_screen blk "Removed" "the BIOS menu"
expect_colours blk "Disabled" "$disabled" "block 0x50000: no \"Disabled\" BIOS"
leave blk
# The all-SATA form greys CD-ROM boot and the immediate start.
sata=$(preset sata)
emu "$sata" set 0 firmware=2.40.00
open_settings sata "$sata"
expect_colours sata "CD-ROM Boot ................ (Disabled)" "$disabled" "SATA: CD-ROM boot is disabled"
expect_colours sata "Immediate Hard Disk start .. (On)" "$disabled" "SATA: the immediate start is disabled"
leave sata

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
escape_from gate "Memory Test" "Escape closes the legacy dialog"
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
}

# Today's day count, as the console takes it from the clock.
days_left() {  # period
    local n=$(($(date +%s) / 86400))
    echo $(($1 - (n % $1 + 1)))
}
# Answers a save question with yes.
save_yes() {  # session
    expect_screen "$1" "Do you want to save the changes ? (Y/N)" "the save question"
    tm send-keys -t "$1" y
}

tasks_part() {
# --- periodic tasks: every period, its days left from today's count ---------
per=$(preset modern)
open_configure per "$per"
tm send-keys -t per p
expect_screen per "Parity Verify Period : None" "the periodic tasks"
expect_screen per "Parity Start Time    : 12 am" "the start hour"
expect_screen per "Parity Error Handling: Halt on Parity Errors" "the error handling"
expect_screen per "Hot Fix Drive Test   : Every Day" "firmware 40 offers the hot fix drive test"
for d in 1 2 3 4 5 6 7; do
    tm send-keys -t per Enter
    expect_screen per "Every 7 days" "the period menu"
    tm send-keys -t per Down Enter
    tm send-keys -t per Escape
    save_yes per
    r=$(days_left "$d")
    if ((r == 0)); then
        expect_screen per "Periodic Parity Verify will be restarted in 0 day(s)." "period $d: today"
        expect_screen per "Press any key." "period $d: a notice"
        tm send-keys -t per x
    else
        expect_screen per "Periodic Parity Verify will be restarted in $r day(s)." "period $d: $r day(s) left"
        expect_screen per "Do you want to start it now? (Y/N)" "period $d: the question"
        tm send-keys -t per n
    fi
    expect_gone per "Periodic Parity Verify" "period $d: the box closes"
    block1 "$per" | grep -qF "[364-366] 02 00 0$d" || fail "period $d in byte 366 ($(block1 "$per"))" per
    tm send-keys -t per p
    expect_screen per "Parity Verify Period : Every" "period $d: the menu again"
done
expect_no_state "$per" "parity-verify" "no answers leave the arrays alone"
# Start hour 3 am and repair: 366 = 3 x 8 + 7, bit 1 of 365.
tm send-keys -t per s
expect_screen per " 03 am " "the hour list"
tm send-keys -t per Down Down Down Enter
expect_screen per "Parity Start Time    : 03 am" "3 am chosen"
tm send-keys -t per e
expect_screen per "Repair Parity Errors" "the error handling menu"
tm send-keys -t per Down Enter
expect_screen per "Parity Error Handling: Repair Parity Errors" "repair chosen"
tm send-keys -t per Escape
save_yes per
r=$(days_left 7)
if ((r == 0)); then tm send-keys -t per x; else tm send-keys -t per n; fi
block1 "$per" | grep -qF "[364-366] 02 02 1f" || fail "hour 3, period 7, repair ($(block1 "$per"))" per
# The hot fix drive test: "Every Minute" only for the administrator.
tm send-keys -t per p
expect_screen per "Parity Start Time    : 03 am" "the menu shows what was saved"
tm send-keys -t per h
expect_screen per " Every Week" "the hot fix test period menu"
expect_absent per "Every Minute" "every minute is for the administrator"
tm send-keys -t per Down Enter
save_yes per
expect_gone per "Parity Verify Period" "a new test period closes the menu"
block1 "$per" | grep -qF "[364-366] 02 22 1f" || fail "the test period in bits 5 and 6 of 365 ($(block1 "$per"))" per
leave per

# A period whose days left are not 0 today, answered yes: a verification runs.
go=$(preset modern)
for d in 2 3 4 5 6 7; do (($(days_left "$d") != 0)) && break; done
open_configure go "$go"
tm send-keys -t go p
expect_screen go "Parity Verify Period : None" "the periodic tasks"
tm send-keys -t go Enter
expect_screen go "Every 7 days" "the period menu"
for _ in $(seq "$d"); do tm send-keys -t go Down; done
tm send-keys -t go Enter Escape
save_yes go
expect_screen go "Periodic Parity Verify will be restarted in $(days_left "$d") day(s)." "period $d"
tm send-keys -t go y
expect_gone go "Periodic Parity Verify" "yes"
expect_state "$go" "parity-verify on controller 0 object 0" "yes starts the array's parity verification"
leave go

# Firmware 38 has no hot fix drive test.
old=$(preset modern)
emu "$old" set 0 firmware=2.38.00
open_configure p38 "$old"
tm send-keys -t p38 p
expect_screen p38 "Parity Error Handling: Halt on Parity Errors" "the periodic tasks on 38"
expect_absent p38 "Hot Fix Drive Test" "three entries on firmware 38"
leave p38

# --- the battery page and the log ---------------------------------------------
bbu=$(preset modern)
emu "$bbu" inject event --controller 0 --source 1 --number 12 >/dev/null
emu "$bbu" inject event --controller 0 --source 1 --number 13 >/dev/null
expect_state "$bbu" "2 service message(s)" "two controller events in the service log"
open_configure bbu "$bbu" -ZORADMIN
tm send-keys -t bbu b
expect_screen bbu " Voltage ....:  8.320 V " "the battery's voltage"
expect_screen bbu " Temperature :  29°C / 84°F " "its temperature"
expect_screen bbu " Charge level:  " "its charge"
expect_screen bbu " Status .....:  " "its status"
expect_screen bbu " Fault status:  " "its fault status"
tm send-keys -t bbu Enter
expect_stays bbu " Voltage ....:  8.320 V " "Enter does nothing on the page"
escape_from bbu " Voltage ....:" "Escape closes the page"
tm send-keys -t bbu e
expect_screen bbu "Do you really want to clear the controller log buffer? (Y/N)" "the clear question"
tm send-keys -t bbu n
expect_gone bbu "clear the controller log buffer" "no"
expect_state "$bbu" "log word 0, 2 service message(s)" "no clears nothing"
tm send-keys -t bbu e
expect_screen bbu "Do you really want to clear the controller log buffer? (Y/N)" "the clear question again"
tm send-keys -t bbu y
expect_gone bbu "clear the controller log buffer" "yes"
expect_state "$bbu" "log word 1, 0 service message(s)" "yes empties the log"
leave bbu

# --- the advanced cache parameters ------------------------------------------
cache=$(preset modern)
open_settings cache "$cache" -CACHE
expect_screen cache "F4: Adv. Cache Config." "the settings footer with CACHE"
tm send-keys -t cache F4
expect_screen cache "MAX_AGE_DIRTY_BUF .. (300)" "the parameters of set 0"
expect_screen cache "F4: Default Settings" "the dialog's footer"
tm send-keys -t cache n
expect_screen cache "New value (2,4,8,16): 4" "the NUM_SETS question"
expect_screen cache "NUM_SETS" "its title"
tm send-keys -t cache 8 Enter
expect_screen cache "NUM_SETS ........... (8)" "8 entered"
tm send-keys -t cache g
expect_screen cache "New value (1,2,..,1200): 300" "the MAX_AGE_DIRTY_BUF question"
tm send-keys -t cache 7 Space Space Enter
expect_screen cache "MAX_AGE_DIRTY_BUF .. (7)" "7 entered"
tm send-keys -t cache Escape
save_yes cache
expect_gone cache "Advanced Cache Settings" "saved"
expect_state "$cache" "active cache set 1;" "set 1 runs"
expect_state "$cache" "cache set 1: DO_EVENT_HIT=0 READ_AHEAD=1 ADD_FLUSH_PROCS=1 USE_XOR_ENGINE=1 NUM_SETS=8 " "set 1 holds 8 sets"
expect_state "$cache" "MAX_AGE_DIRTY_BUF=7000000" "and 7 000 000 millionths"
expect_state "$cache" "cache set 0: DO_EVENT_HIT=0 READ_AHEAD=1 ADD_FLUSH_PROCS=1 USE_XOR_ENGINE=1 NUM_SETS=4 " "set 0 as it was"
# Letters read as 0; more than the controller takes is lowered to its limit.
tm send-keys -t cache F4
expect_screen cache "Advanced Cache Settings" "the dialog again"
tm send-keys -t cache n
tm send-keys -t cache a b c Enter
expect_screen cache "NUM_SETS ........... (0)" "abc reads as 0"
tm send-keys -t cache b
expect_screen cache "New value (2,4,8,16,32): 16" "the BLOCK_SIZE question"
tm send-keys -t cache 9 9 9 Enter
expect_screen cache "BLOCK_SIZE ......... (999)" "999 entered"
tm send-keys -t cache Escape
save_yes cache
expect_gone cache "Advanced Cache Settings" "saved again"
expect_state "$cache" "NUM_SETS=0 BLOCK_SIZE=128 " "the controller kept its largest block size"
# The defaults count as a change; Escape without one asks nothing.
tm send-keys -t cache F4
expect_screen cache "Advanced Cache Settings" "the dialog once more"
tm send-keys -t cache F4
expect_screen cache "NUM_SETS ........... (4)" "F4: the defaults of set 1"
tm send-keys -t cache Escape
save_yes cache
expect_gone cache "Advanced Cache Settings" "the defaults saved"
expect_state "$cache" "cache set 1: DO_EVENT_HIT=0 READ_AHEAD=1 ADD_FLUSH_PROCS=1 USE_XOR_ENGINE=1 NUM_SETS=4 BLOCK_SIZE=16 " "set 1 has its defaults"
tm send-keys -t cache F4
expect_screen cache "Advanced Cache Settings" "the dialog a last time"
escape_from cache "Advanced Cache Settings" "Escape without a change closes the dialog"
expect_absent cache "Do you want to save the changes" "no change, no question"
leave cache

# --- refused commands: the error display, and what stays -------------------
# Each case: a fresh modern state with the command refused (status 6).
refuse() {  # state opcode
    emu "$1" fault add --ioctl 0x4A00 --opcode "$2" --status 6 >/dev/null
}
refused() {  # opcode
    local state
    state=$(preset modern)
    refuse "$state" "$1"
    echo "$state"
}

s=$(refused 0x17)
open_configure f "$s"
tm send-keys -t f F4
error_box f "setting the alarm refused"
expect_absent f "Disabling the audible alarm" "no alarm notice after a refusal"
expect_state "$s" "settings: alarm on" "the alarm stays on"
leave f

s=$(refused 0x16)
open_configure f "$s"
expect_absent f "F4: Disable Alarm" "an unread alarm counts as off"
leave f

s=$(refused 0x05)
before=$(block1 "$s")
open_settings f "$s"
tm send-keys -t f c
tm send-keys -t f Up Enter Escape
save_yes f
error_box f "the cache switch refused"
expect_state "$s" "cache on" "the cache stays on"
[[ $(block1 "$s") == "$before" ]] || fail "the block changed after a refused cache switch" f
leave f

# The block write refused, and the store that goes through the flash.
for k in "0x2B:refused" "0x2C:flash"; do
    if [[ ${k#*:} == flash ]]; then
        s=$(preset modern)
        emu "$s" fault add --ioctl 0x4A00 --opcode 0x2C --status 0xFFF4 --once >/dev/null
    else
        s=$(refused 0x2B)
    fi
    open_settings f "$s"
    tm send-keys -t f r
    tm send-keys -t f Down Enter Escape
    save_yes f
    if [[ ${k#*:} == flash ]]; then
        expect_gone f "Memory Test" "the store through the flash"
        expect_absent f "Controller returned error code" "the flash road is no failure"
        block1 "$s" | grep -qF "[100-103] 00 02 80 00" || fail "stored through the flash ($(block1 "$s"))" f
        expect_no_state "$s" "Fault: ioctl 0x4A00 opcode 0x2C" "the store asked for the flash once"
    else
        error_box f "the block write refused"
        block1 "$s" | grep -qF "[100-103] 00 02 00 00" || fail "the refused write left the block ($(block1 "$s"))" f
    fi
    leave f
done

# A refused confirmation: no reboot notice for what was not written.
s=$(refused 0x2D)
open_settings f "$s"
tm send-keys -t f u
tm send-keys -t f Up Enter
expect_screen f "SAFTE/SES support ................ (Disabled)" "SAF-TE disabled in the dialog"
tm send-keys -t f Escape
save_yes f
error_box f "the confirmation refused"
expect_absent f "The changes will take effect after reboot" "no reboot notice after a failed write"
leave f
# Written: the notice follows.
s=$(preset modern)
open_settings f "$s"
tm send-keys -t f u
tm send-keys -t f Up Enter Escape
save_yes f
expect_screen f "The changes will take effect after reboot" "SAF-TE written: the reboot notice"
block1 "$s" | grep -qF "[364-366] 02 10 00" || fail "SAF-TE disabled: bit 4 of 365 ($(block1 "$s"))" f
leave f

# The controller's reading asks the mode too: refused once the dialog is open.
s=$(preset modern)
open_settings f "$s"
refuse "$s" 0x6E
tm send-keys -t f F9
expect_screen f "This sets the firmware in the 'Non-Build' mode." "F9"
tm send-keys -t f y
error_box f "the mode write refused"
expect_state "$s" "Non-Build mode off" "the build mode stays"
leave f

for k in "0x2000002E:log word 0, 1 service message(s)" "0x7E:log word 1, 0 service message(s)"; do
    s=$(refused "${k%%:*}")
    emu "$s" inject event --controller 0 --source 1 --number 12 >/dev/null
    open_configure f "$s" -ZORADMIN
    tm send-keys -t f e
    expect_screen f "Do you really want to clear the controller log buffer? (Y/N)" "the clear question"
    tm send-keys -t f y
    error_box f "clearing the log, ${k%%:*} refused"
    expect_state "$s" "${k#*:}" "clearing the log, ${k%%:*} refused"
    leave f
done

s=$(refused 0x85)
open_configure f "$s"
tm send-keys -t f b
error_box f "the battery page refused"
expect_absent f " Voltage ....:" "no battery page"
leave f

s=$(refused 0x1000001C)
for d in 2 3 4 5 6 7; do (($(days_left "$d") != 0)) && break; done
open_configure f "$s"
tm send-keys -t f p
expect_screen f "Parity Verify Period : None" "the periodic tasks"
tm send-keys -t f Enter
expect_screen f "Every 7 days" "the period menu"
for _ in $(seq "$d"); do tm send-keys -t f Down; done
tm send-keys -t f Enter Escape
save_yes f
expect_screen f "Do you want to start it now? (Y/N)" "the start question"
tm send-keys -t f y
error_box f "the parity verification refused"
expect_no_state "$s" "parity-verify" "no verification runs"
leave f

# The controller's reading asks for the parameters too: refused once the settings are open.
for k in 0x31 0x32 0x33 0x34; do
    s=$(preset modern)
    open_settings f "$s" -CACHE
    refuse "$s" "$k"
    tm send-keys -t f F4
    case $k in
        0x31)
            error_box f "reading the parameters refused"
            expect_absent f "Advanced Cache Settings" "the dialog ends before it shows" ;;
        0x33)
            expect_screen f "Advanced Cache Settings" "the parameters"
            tm send-keys -t f F4
            error_box f "the defaults refused"
            expect_gone f "Advanced Cache Settings" "the dialog ends"
            expect_state "$s" "active cache set 0;" "set 0 still runs" ;;
        *)
            expect_screen f "Advanced Cache Settings" "the parameters"
            tm send-keys -t f n 8 Enter Escape
            save_yes f
            error_box f "writing the parameters, $k refused"
            expect_state "$s" "active cache set 0;" "$k refused: set 0 still runs"
            expect_no_state "$s" "NUM_SETS=8" "$k refused: no set holds 8" ;;
    esac
    leave f
done
}

case $part in
    settings) settings_part ;;
    tasks) tasks_part ;;
    *) echo "$usage"; exit 2 ;;
esac
terminal_done
