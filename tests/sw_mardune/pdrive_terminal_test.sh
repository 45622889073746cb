#!/usr/bin/env bash
# The physical device screens in a real terminal (a private tmux server) on
# the devices world and on the modern, wide and legacy ones: the device
# list, Enter on each kind of device, extended information, the disk menu's
# deinitialisation, lock and unlock, the parameter dialogs with their
# initialisation, the surface check on a manual clock, the rescan question,
# a new disk by hot plug, the repair of the configuration data and refused
# commands; each checked on the screen and in the emulator's state afterwards.
set -u
console=$(realpath "${1:?usage: pdrive_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: pdrive_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# Lines of controller 0 of the devices world, in list order.
A0=0 A1=1 A2=2 A3=3 A4=4 A_IOP=5 B0=6 B1=7 B_TAPE_RAW=9 B_TAPE=10 C0=12 C1=13 C_SAFTE=15
D0=17 D1=18 E0=22 E_MOUNTED=23 E_FOREIGN=24 F0=26 RESCAN=29

# The details line `show` prints under the device at a channel and target
# of controller 0 (or of the controller given).
details() {  # state channel target [controller]
    emu "$1" show | awk -v c="Controller ${4:-0}:" -v ch="    channel $2:" -v t="$(printf 'target %2d lun 0:' "$3")" '
        index($0, "Controller ") == 1 { inc = index($0, c) == 1 }
        inc && index($0, "    channel ") == 1 { inch = index($0, ch) == 1 }
        found { print; exit }
        inc && inch && index($0, t) { found = 1 }'
}
expect_details() {  # state channel target text what
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        [[ $(details "$1" "$2" "$3") == *"$4"* ]] && return 0
        sleep 0.05
    done
    echo "FAIL: $5: \"$4\" not in \"$(details "$1" "$2" "$3")\""
    failures=$((failures + 1))
}

# Closes what shows the text with a key and waits until it is gone.
dismiss() {  # session text [key]
    tm send-keys -t "$1" "${3:-x}"
    wait_gone "$1" "$2" || fail "\"$2\" stays" "$1"
}

# Back to the device list: Escape until the disk menu and dialogs are gone.
back_to_list() {  # session
    local i screen
    for ((i = 0; i < 4; ++i)); do
        screen=$(screen_of "$1")
        grep -qE "Configure Disk|Initialize (SCSI|SATA|FC) Disk|Fibre Channel Information|\(Y/N\)" <<<"$screen" || return 0
        tm send-keys -t "$1" Escape
        wait_change "$1" "$screen"
    done
}

open_line() {  # session line
    goto_line "$1" "$2"
    tm send-keys -t "$1" Enter
}

devices=$(preset devices)
start pd 80 25 "$devices" "$console"
if open_advanced pd 0 p "Select Physical Drive"; then
    # --- The list ---------------------------------------------------------
    expect_screen pd "  Chn    ID LUN  Vendor  Product          Attr Cap(MB) Drive" "the list's head line"
    expect_screen pd "F4: Extended Information, F5: Identify Drive, F8: Repair" "the list's footer"
    expect_screen pd "  SCSI-A 3   0 i KESTREL KS1807LW         RWRM   17366" "a removable disk"
    expect_screen pd "  SCSI-A 2   0   KESTREL KS1807LW         RW     17366" "an uninitialised disk: no i"
    expect_screen pd "  SCSI-B 2   0 i KESTREL KS3607LW         RO     34732" "a write-protected disk"
    expect_screen pd "  SCSI-B 1   0   KESTREL KS3607LW        " "a disk that is not ready: no attributes"
    tm send-keys -t pd C-End
    expect_screen pd "  SCSI-D 3   0 i MERIDIANMD14600LW        RW    140014 Fragment" "a fragment"
    expect_screen pd "  SCSI-D 2   0 i MERIDIANMD14600LW        RW    140014 Drive 0" "a disk of a drive"
    expect_screen pd "  Rescan for new device" "the rescan line"
    expect_screen pd "  Plug in new disk (Hot Plug)" "the hot-plug line"

    # --- Enter per device kind ----------------------------------------------
    while IFS='|' read -r line text what; do
        open_line pd "$line"
        expect_screen pd "$text" "$what"
        dismiss pd "$text"
    done <<TABLE
$A_IOP|This is a SCSI I/O processor !|the controller's own processor
$B_TAPE_RAW|The selected device is reserved|a tape reserved for the raw service
$B_TAPE|It's not possible to initialize|a tape
$C_SAFTE|Please enable SAFTE/SES support first.|a SAF-TE processor without SAF-TE support
$E_MOUNTED|mounted on another controller.|a disk of a private host drive mounted elsewhere
TABLE
    open_line pd "$A0"
    expect_screen pd "Configure Disk" "a disk's menu"
    dismiss pd "Configure Disk" Escape
    open_line pd "$E_FOREIGN"
    expect_screen pd "WARNING! This Drive belongs to a Private Host Drive of another controller." "the foreign drive's warning"
    tm send-keys -t pd x
    expect_screen pd "Configure Disk" "the disk menu after the warning"
    dismiss pd "Configure Disk" Escape
    goto_line pd "$A0"
    tm send-keys -t pd F4
    expect_screen pd "No extended information available" "F4 on a SCSI disk"
    dismiss pd "No extended information available"

    # --- Defects, deinitialise, lock and unlock -----------------------------------
    open_line pd "$A1"
    tm send-keys -t pd v
    expect_screen pd "Grown   defects:      3" "the grown defects"
    expect_screen pd "Primary defects:     41" "the primary defects"
    expect_screen pd "Last status: 0x02040403" "the last status"
    dismiss pd "Last status"
    open_line pd "$A0"
    tm send-keys -t pd d
    expect_screen pd "Do you really want to deinitialize" "the deinitialise question"
    tm send-keys -t pd y
    expect_screen pd "  SCSI-A 0   0   KESTREL KS1807LW" "the deinitialised disk without its i"
    expect_details "$devices" 0 0 "uninitialised, fixed" "the disk deinitialised"
    # The unlocked removable disk offers only the lock.
    open_line pd "$A4"
    tm send-keys -t pd u
    expect_stays pd "Configure Disk" "Unlock is not offered while the medium is unlocked"
    tm send-keys -t pd l
    expect_gone pd "Configure Disk" "the lock"
    expect_details "$devices" 0 4 "format 2, locked, writable" "the medium locked"
    open_line pd "$A4"
    tm send-keys -t pd l
    expect_stays pd "Configure Disk" "Lock is not offered while the medium is locked"
    tm send-keys -t pd u
    expect_gone pd "Configure Disk" "the unlock"
    expect_details "$devices" 0 4 "format 2, unlocked, writable" "the medium unlocked"

    # --- Parameters: initialising a disk of speed class 8 -----------------------
    open_line pd "$D0"
    tm send-keys -t pd p
    expect_screen pd "Initialize SCSI Disk" "the SCSI dialog"
    expect_screen pd "F4: Advanced Configuration" "the advanced footer of speed class 8"
    expect_screen pd "Sync. Transfer Rate ........ (160.0 MB/s)" "the negotiated rate"
    tm send-keys -t pd c
    expect_screen pd "160.0" "the rate menu of speed class 8"
    expect_screen pd " 20.0 " "its last rate"
    tm send-keys -t pd Down Enter
    expect_screen pd "Sync. Transfer Rate ........ (80.0 MB/s)" "80.0 MB/s chosen"
    tm send-keys -t pd w
    expect_screen pd "On" "the write cache choice"
    tm send-keys -t pd Down Enter
    expect_screen pd "Disk Write Cache ........... (On)" "the write cache on"
    tm send-keys -t pd F4
    expect_screen pd "Domain validation .......... (Off)" "the advanced configuration"
    escape_from pd "Advanced Disk Configuration" "the advanced configuration left"
    tm send-keys -t pd Escape
    expect_screen pd "Initialization of disk will destroy all data." "the initialisation question"
    tm send-keys -t pd y
    expect_details "$devices" 3 0 "format 2, fixed, writable; rate 80000, flags 0x31, synchronous, disconnect, tagged queues, write cache;" "the disk initialised at 80.0 MB/s with write cache"

    # The rate menu of each speed class, opened on the rate the disk runs at.
    while IFS='|' read -r line rate top absent what; do
        open_line pd "$line"
        tm send-keys -t pd p
        expect_screen pd "Sync. Transfer Rate ........ ($rate MB/s)" "the rate ($what)"
        tm send-keys -t pd c
        expect_screen pd " MB/s " "the rate menu ($what)"
        expect_screen pd "$top" "the rate menu's fastest rate ($what)"
        expect_absent pd "$absent" "no faster rate ($what)"
        escape_from pd " MB/s " "the rate menu left ($what)"
        escape_from pd "Initialize SCSI Disk" "no change: no question ($what)"
        back_to_list pd
    done <<TABLE
$A1|5.0| 20.0 | 40.0 |speed class 4
$B0|20.0| 40.0 | 80.0 |speed class 6
$C1|40.0| 80.0 |160.0 |speed class 7
$D1|160.0|160.0 |  8.0 |speed class 8
$F0|5.0| 10.0 | 20.0 |another speed class
TABLE
    expect_details "$devices" 1 0 "format 1, fixed, writable; transfer negotiated" "nothing written without a change"

    # A change answered no writes nothing.
    open_line pd "$F0"
    tm send-keys -t pd p
    expect_screen pd "Sync. Transfer Rate ........ (5.0 MB/s)" "the rate of the other speed class"
    tm send-keys -t pd c
    expect_screen pd "  4.0 " "the rate menu of other speed classes"
    # The menu opens on the rate in use (5.0).
    tm send-keys -t pd Down Enter
    expect_screen pd "(4.0 MB/s)" "4.0 MB/s chosen"
    tm send-keys -t pd Escape
    expect_screen pd "Do you want to save the changes ? (Y/N)" "the save question"
    tm send-keys -t pd n
    expect_gone pd "Initialize SCSI Disk" "no leaves the dialog"
    expect_details "$devices" 5 0 "format 2, fixed, writable; transfer negotiated" "nothing written after no"
    # On speed class 10 the controller sets the transfer itself.
    open_line pd "$E0"
    tm send-keys -t pd p
    tm send-keys -t pd s
    expect_screen pd "SCSI Parameters are configured automatically." "the automatic parameters"
    dismiss pd "configured automatically"
    back_to_list pd

    # --- Surface check on a manual clock --------------------------------------------
    emu "$devices" clock set 1000 >/dev/null
    for case in "$E0|4|0|Surface check finished without errors|clean" "$A1|0|1|Error detected during surface check !|with defects"; do
        IFS='|' read -r line channel target text what <<<"$case"
        open_line pd "$line"
        tm send-keys -t pd c
        expect_screen pd "Performing command will destroy all data." "the surface check question ($what)"
        tm send-keys -t pd y
        expect_screen pd "Progress Information" "the progress window ($what)"
        expect_details "$devices" "$channel" "$target" "surface check running" "the check runs ($what)"
        emu "$devices" clock advance 200 >/dev/null
        expect_screen pd "$text" "the surface check's end ($what)"
        dismiss pd "$text"
    done
    open_line pd "$B0"
    tm send-keys -t pd c
    tm send-keys -t pd y
    expect_screen pd "Press ESC to quit" "the progress window"
    expect_details "$devices" 1 0 "surface check running" "the check runs"
    escape_from pd "Progress Information" "Escape leaves the check"
    expect_details "$devices" 1 0 "surface check stopped" "Escape stops the check"
    expect_absent pd "Surface check" "a stopped check says nothing"

    # --- Rescan ------------------------------------------------------------------
    emu "$devices" plug 0 0 9 >/dev/null
    goto_line pd "$RESCAN"
    tm send-keys -t pd Enter
    expect_screen pd " SCSI-F  " "the channel menu"
    tm send-keys -t pd Enter
    expect_screen pd "'*' to scan all, or '0'..'15':" "the ID question"
    expect_screen pd "Select scan ID on SCSI-A" "its title"
    for wrong in 16 -1 ab 1x; do
        tm send-keys -t pd "$wrong" Enter
        expect_stays pd "'*' to scan all, or '0'..'15':" "\"$wrong\" is asked again"
        tm send-keys -t pd BSpace BSpace BSpace
    done
    tm send-keys -t pd 9 Enter
    expect_gone pd "Select scan ID" "a valid ID ends the question"
    tm send-keys -t pd C-Home
    expect_screen pd "  SCSI-A 9   0 i KESTREL" "the plugged disk found by its ID"
    emu "$devices" plug 0 0 10 >/dev/null
    tm send-keys -t pd C-End Up Enter
    expect_screen pd "Channel" "the channel menu again"
    tm send-keys -t pd Enter
    tm send-keys -t pd '*' Enter
    expect_gone pd "Select scan ID" "* ends the question"
    tm send-keys -t pd C-Home
    expect_screen pd "  SCSI-A 10  0 i KESTREL" "the plugged disk found by the channel's scan"
    # Two more lines before those of the later channels.
    F0=$((F0 + 2))

    # --- Repair of the configuration data ------------------------------------------------
    tm send-keys -t pd F8
    expect_screen pd "The physical configuration data of all disks will be re-written." "the repair question"
    tm send-keys -t pd n
    expect_gone pd "will be re-written" "no"
    emu "$devices" trace clear >/dev/null
    emu "$devices" trace on >/dev/null
    tm send-keys -t pd F8
    expect_screen pd "The physical configuration data of all disks will be re-written." "the repair question again"
    tm send-keys -t pd y
    expect_gone pd "will be re-written" "yes"
    wait_gone pd "Please wait" 10
    # One set request per ready, initialised, writable disk of controller 0.
    suitable=$(emu "$devices" show | awk '
        index($0, "Controller ") == 1 { inc = index($0, "Controller 0:") == 1 }
        inc && disk { if ($1 == "format" && index($0, "writable")) ++n; disk = 0 }
        inc && / type   0 / && /  ready  / { disk = 1 }
        END { print n + 0 }')
    sets=$(emu "$devices" trace show | grep -ci "0x20000002")
    [[ $suitable -ge 10 && $sets -eq $suitable ]] ||
        fail "the repair sets each suitable disk's parameters once ($sets requests, $suitable disks)" pd
    emu "$devices" trace off >/dev/null

    # --- Refused commands: an error box and the state as it was ------------------
    while IFS='|' read -r opcode keys what; do
        emu "$devices" fault add --ioctl 0x4A00 --opcode "$opcode" --status 6 >/dev/null
        before=$(details "$devices" 5 0)
        open_line pd "$F0"
        expect_screen pd "Configure Disk" "the disk menu ($what)"
        if [[ $keys == p ]]; then
            # A change of the synchronous transfer, saved.
            tm send-keys -t pd p
            expect_screen pd "Initialize SCSI Disk" "the dialog ($what)"
            tm send-keys -t pd s
            expect_screen pd "Disabled" "the choice ($what)"
            tm send-keys -t pd Up Enter
            expect_screen pd "Sync. Transfer ............. (Disabled)" "the change ($what)"
            tm send-keys -t pd Escape
            expect_screen pd "Do you want to save the changes ? (Y/N)" "the save question ($what)"
            tm send-keys -t pd y
        else
            tm send-keys -t pd $keys
        fi
        expect_screen pd "Error: Controller returned error code" "the error box ($what)"
        dismiss pd "Error: Controller returned error code"
        back_to_list pd
        emu "$devices" fault clear >/dev/null
        [[ $(details "$devices" 5 0) == "$before" ]] || fail "the refused $what changed the state" pd
    done <<TABLE
0x20000008|d y|deinitialisation
0x20000013|c y|surface check
0x20000002|p|parameters
TABLE
    back_to_list pd
fi
leave_and_quit pd

# --- A new disk through hot plug, from the list's last line ----------------------
plugged=$(preset devices)
start hp 80 25 "$plugged" "$console"
if open_advanced hp 0 p "Select Physical Drive"; then
    tm send-keys -t hp C-End Enter
    expect_screen hp "Select Target ID" "the targets a new disk may take"
    tm send-keys -t hp C-End Enter
    expect_screen hp "Plug in the new disk at channel SCSI-F, ID 6." "the plug-in question"
    emu "$plugged" plug 0 5 6 >/dev/null
    tm send-keys -t hp y
    expect_screen hp "Do you want to use this disk? (Y/N)" "the disk found"
    tm send-keys -t hp y
    expect_screen hp "  SCSI-F 6   0 i KESTREL" "the new disk in the list"
    expect_details "$plugged" 5 6 "format 2, fixed, writable" "the new disk taken as a free disk"
    expect_no_state "$plugged" "plugged in, not yet scanned" "nothing left waiting"
fi
leave_and_quit hp

# --- The Fibre Channel controller of the devices world --------------------------------
fibre=$(preset devices)
start fc 80 25 "$fibre" "$console"
if open_advanced fc 1 p "Select Physical Drive"; then
    expect_screen fc "  FCAL-* 3   0 i TALLIS  TF7300FC         RW     70006" "the dual-ported disk marked"
    expect_screen fc "  FCAL-A 5   0 i TALLIS  TF7300FC" "a disk of one port"
    goto_line fc 0
    tm send-keys -t fc F4
    expect_screen fc "Chn.: FCAL-A  Status: Available" "port A"
    expect_screen fc "Chn.: FCAL-B  Status: Available" "port B"
    expect_screen fc "World Wide Name: 0x" "the loop data"
    dismiss fc "World Wide Name"
    goto_line fc 2
    tm send-keys -t fc F4
    expect_screen fc "Fibre Channel Information" "the processor's information"
    expect_screen fc "GLM chip name, revision .......... RQ-GLM 2G Rev 1.2" "its chip"
    expect_screen fc "Fibre channel status ............. Ready" "its state"
    back_to_list fc
    while IFS='|' read -r line text what; do
        open_line fc "$line"
        expect_screen fc "$text" "$what"
        dismiss fc "$text"
    done <<TABLE
2|This is a Fibre Channel I/O processor !|the loop's own processor
7|This is a SATA I/O processor !|the SATA channel's own processor
TABLE
    # The highest IDs of a loop and of a SATA channel of several ports.
    goto_line fc 8
    tm send-keys -t fc Enter
    expect_screen fc " FCAL-A  " "the channel menu"
    tm send-keys -t fc Enter
    expect_screen fc "'*' to scan all, or '0'..'127':" "a loop's IDs"
    escape_from fc "Select scan ID" "Escape leaves the question"
    tm send-keys -t fc Enter
    expect_screen fc " SATA-C  " "the SATA channel's entry"
    tm send-keys -t fc Down Down Enter
    expect_screen fc "'*' to scan all, or '0'..'4':" "a SATA channel's IDs"
    tm send-keys -t fc 0 Enter
    expect_gone fc "Select scan ID" "ID 0 is taken"
fi
leave_and_quit fc

# --- Other worlds: their lists, and the one-bit cache of firmware level 18 ----------------
for world in modern wide legacy; do
    state=$(preset "$world")
    start "$world" 80 25 "$state" "$console"
    if open_advanced "$world" 0 p "Select Physical Drive"; then
        expect_screen "$world" "  Rescan for new device" "the $world list"
        if [[ $world == legacy ]]; then
            open_line legacy 1
            tm send-keys -t legacy p
            expect_screen legacy "Initialize SCSI Disk" "the SCSI dialog of level 18"
            tm send-keys -t legacy w
            tm send-keys -t legacy Down Enter
            expect_screen legacy "Disk Read Cache ............ (On)" "the write cache sets the read cache too"
            tm send-keys -t legacy Escape
            expect_screen legacy "Do you want to save the changes ? (Y/N)" "the save question"
            tm send-keys -t legacy y
            expect_state "$state" "read cache, write cache;" "one cache bit for both"
        fi
        back_to_list "$world"
    fi
    leave_and_quit "$world"
done

terminal_done
