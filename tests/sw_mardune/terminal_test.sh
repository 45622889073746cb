#!/usr/bin/env bash
# Runs the configuration console in a real terminal (a private tmux server)
# on presets of the emulated controller and checks what the operator sees:
# the controller list and its keys, the firmware gates, the main menu on
# every controller of the default world and its two forms, the quit check
# with drives still building, the quit question, the interrupt key, the
# terminal after the end, the maker's edition under the name "zorcon", and
# the refusal of a terminal too small.
set -u
console=$(realpath "${1:?usage: terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

default_state=$(preset default)

# --- The controller list and its keys, and the firmware gate -----------------
# The gate world's controller 0 runs firmware 2.32 on a level above x.29.
start list 80 25 "$(preset gate)" "$console"
if wait_for list "Select Controller"; then
    expect_screen list "No.  Name             Position    Features      Firmware" "the headline"
    expect_screen list " 0   RX-6528RS        [PCI 1/3]   C 0 1 4 5 10  2.32.05-R04A" "controller 0"
    expect_screen list " 1   RX-4810SA        [PCI 2/1]   C 0 1 4 5 10  2.42.01-R112" "controller 1"
    expect_screen list "F10: Toggle Colors" "the footer"
    expect_screen list "v2.16.6 - Feb 12 2004" "the version in the header"
    expect_colours list "v2.16.6" "30 46 1" "the header in colour"
    expect_bar list " 0   RX-6528RS" "the highlighted controller"

    tm send-keys -t list F10
    expect_colours list "v2.16.6" "37 40 0" "F10: the header in monochrome"
    tm send-keys -t list 0
    expect_colours list "v2.16.6" "30 46 1" "0 acts as F10: colour again"

    # F9 rebuilds the frame and keeps the highlighted controller; 9 acts as F9.
    tm send-keys -t list Down
    expect_bar list " 1   RX-4810SA" "down to controller 1"
    tm send-keys -t list F9
    sleep 0.3
    expect_bar list " 1   RX-4810SA" "F9 keeps the highlighted line"
    tm send-keys -t list 9 9 9
    sleep 0.3
    expect_bar list " 1   RX-4810SA" "9 acts as F9, three times more"

    tm send-keys -t list F8
    expect_screen list "Taskel Library                                    : 1.00.00.00" "F8: the version dialog"
    expect_screen list "Pavona Library" "the window library's line"
    tm send-keys -t list x
    expect_gone list "Taskel Library" "a key closes the version dialog"
    tm send-keys -t list 8
    expect_screen list "krxlib Library" "8 acts as F8"
    tm send-keys -t list x
    expect_gone list "krxlib Library" "a key closes the version dialog again"

    # Controller 0 runs firmware 2.32 on a level above x.29: the update is
    # offered instead of the menus.
    tm send-keys -t list Up Enter
    expect_screen list "This setup utility cannot be used with this Firmware version." "the old-firmware question"
    tm send-keys -t list n
    expect_gone list "cannot be used with this Firmware" "no to the old-firmware question"
    expect_absent list "Express Setup" "no to the old-firmware question opens no menu"
    tm send-keys -t list Enter
    expect_screen list "Do you want to upgrade the Firmware now? (Y/N)" "the question again"
    tm send-keys -t list y
    expect_screen list "Path: " "yes opens the firmware update's directory question"
    escape_from list "Path: " "Escape leaves the firmware update"
    expect_screen list "Select Controller" "back in the controller list"

    # Controller 1: the Express main menu, its entries shown but disabled.
    tm send-keys -t list Down Enter
    expect_screen list "Express Setup" "the Express main menu"
    expect_screen list "RX-4810SA, RAM: 256 MB SDRAM/ECC, FW: 2.42.01-R112, DR: 3.05" "the controller in the prompt line"
    expect_absent list "Select Controller" "the list is hidden under the main menu"
    # Enter on the first enabled entry opens Configure Host Drives; Escape comes back.
    tm send-keys -t list Enter
    expect_screen list " Select Host Drive " "Enter opens the host drive list"
    escape_from list " Select Host Drive " "Escape leaves the host drive list"
    # The next one opens Repair Array Drives, which finds no array drive on
    # this controller; the one after it View Statistics.
    tm send-keys -t list Down Enter
    expect_screen list "There are no Array Drives installed." "Enter opens Repair Array Drives"
    tm send-keys -t list x
    expect_gone list "There are no Array Drives installed." "a key closes the notice"
    tm send-keys -t list Down Enter
    expect_screen list " View Statistics " "Enter opens the statistics menu"
    escape_from list " View Statistics " "Escape leaves the statistics menu"
    tm send-keys -t list F4
    expect_screen list "Advanced Setup" "F4: the Advanced form"
    expect_screen list "Configure Physical Devices" "an Advanced entry"
    tm send-keys -t list 2
    expect_screen list "Express Setup" "2 acts as F2: the Express form"
    tm send-keys -t list F2
    expect_screen list "Advanced Setup" "F2 switches too"
    tm send-keys -t list Escape
    expect_screen list "Select Controller" "Escape returns to the list"
    expect_absent list "Advanced Setup" "the menu is gone"
    expect_screen list "Kelda Storage Solutions" "the notice line is back"
    tm send-keys -t list Enter
    expect_screen list "Advanced Setup" "the next controller opens in the form last used"
    tm send-keys -t list Escape

    # The quit question both ways; the interrupt key is ignored.
    tm send-keys -t list Escape
    expect_screen list "Do you really want to quit ? (Y/N)" "Escape asks the quit question"
    tm send-keys -t list x Enter
    expect_stays list "Do you really want to quit ? (Y/N)" "other keys do not answer"
    tm send-keys -t list n
    expect_screen list "Select Controller" "no returns to the list"
    expect_gone list "Do you really want to quit" "the question is gone"
    tm send-keys -t list C-c
    expect_stays list "Select Controller" "the interrupt key in the list"
    tm send-keys -t list Escape
    expect_screen list "Do you really want to quit ? (Y/N)" "the quit question again"
    tm send-keys -t list C-c
    expect_stays list "Do you really want to quit ? (Y/N)" "the interrupt key at the question"
    expect_absent list "console-exit=" "the interrupt key does not end the console"
    tm send-keys -t list Z
    expect_screen list "console-exit=0" "Z answers yes"
    expect_restored list
else
    fail "the console did not start" list
fi

# --- The default world: every controller opens the main menu ---------------
start world 80 25 "$default_state" "$console"
if wait_for world "Select Controller"; then
    expect_screen world " 0   RX-6536RS        [PCI 1/3]   C 0 1 4 5 10  2.36.04-R07C" "controller 0"
    expect_screen world " 1   RX-4810SA        [PCI 2/1]   C 0 1 4 5 10  2.42.01-R112" "controller 1"
    rows=("RX-6536RS, RAM: 256 MB SDRAM/ECC, FW: 2.36.04-R07C" "RX-4810SA, RAM: 256 MB SDRAM/ECC, FW: 2.42.01-R112")
    for n in 0 1; do
        ((n == 0)) || tm send-keys -t world Down
        tm send-keys -t world Enter
        expect_screen world "Express Setup" "controller $n opens the main menu"
        expect_screen world "${rows[n]}" "controller $n in the prompt line"
        expect_absent world "cannot be used with this Firmware" "controller $n meets no firmware gate"
        tm send-keys -t world Escape
        expect_screen world "Select Controller" "back to the list from controller $n"
    done
    quit_yes world
else
    fail "the console did not start on the default world" world
fi

# --- Administrator mode: its layout and the alarm key ------------------------
admin_state=$(preset default)
start admin 80 25 "$admin_state" "$console" -zoradmin
if wait_for admin "Serial No DPM"; then
    expect_screen admin "F10: Toggle Colors, F4: Test Alarm" "the administrator footer"
    expect_screen admin " 0  RX-6536RS        [PCI 1/3]   C 0 1 4 5 10  2.36.04-R07C  00C41A36  " "serial number in eight digits"
    # The emulated controller keeps its alarm setting in the state file.
    alarm_of_0() { grep -o '"audibleAlarm": [a-z]*' "$admin_state" | head -1; }
    expect_alarm() {  # value what
        local deadline=$((SECONDS + 10))
        while ((SECONDS < deadline)); do
            [[ $(alarm_of_0) == "\"audibleAlarm\": $1" ]] && return 0
            sleep 0.05
        done
        fail "$2: the alarm of controller 0 is $(alarm_of_0)" admin
    }
    expect_alarm true "the preset's alarm"
    tm send-keys -t admin F4
    expect_alarm false "F4 switches the alarm off"
    tm send-keys -t admin 4
    expect_alarm true "4 acts as F4 and switches it on again"
    quit_yes admin
else
    fail "the administrator list did not show" admin
fi

# --- A controller below the supported firmware levels ------------------------
start old 80 25 "$(preset old)" "$console"
if wait_for old "Select Controller"; then
    tm send-keys -t old Enter
    expect_screen old "Cannot configure selected Controller." "the firmware-level gate"
    expect_screen old "This utility supports Firmware versions up to " "the supported versions"
    tm send-keys -t old x
    expect_gone old "Cannot configure selected Controller." "a key closes the gate's message"
    expect_absent old "Express Setup" "the gate opens no menu"
    quit_yes old
else
    fail "the console did not start on the old preset" old
fi

# --- The maker's edition under the name "zorcon" -----------------------------
ln -s "$console" "$work/zorcon"
start zorcon 80 25 "$(preset default)" "$work/zorcon"
if wait_for zorcon "Select Controller"; then
    expect_screen zorcon "Zor RAID Console" "the maker's title"
    expect_absent zorcon "Kelda" "no other vendor's texts"
    tm send-keys -t zorcon Down Enter
    expect_screen zorcon "Express Setup" "the main menu"
    expect_stays zorcon "Zor RAID Console" "the controller's branding stays off"
    tm send-keys -t zorcon Escape
    expect_screen zorcon "Select Controller" "back to the list"
    quit_yes zorcon
else
    fail "the console did not start under the name zorcon" zorcon
fi

# --- Monochrome from the start -----------------------------------------------
start book 80 25 "$(preset single)" "$console" /BOOK
if wait_for book "Select Controller"; then
    expect_colours book "v2.16.6" "37 40 0" "BOOK starts in monochrome"
    quit_yes book
else
    fail "the console did not start with BOOK" book
fi

# --- No controller -------------------------------------------------------------
start empty 80 25 "$(preset empty)" "$console"
expect_screen empty "No Controller found." "a host without controllers"
tm send-keys -t empty x
expect_screen empty "console-exit=0" "a key ends the console without controllers"
expect_restored empty

# --- The quit check with drives still building --------------------------------
# The preset's clock stands still; moving it on moves the builds: the array's
# by 10 % a minute, the mirror's by 5 %.
building_state=$(preset building)
advance() { "$emulator" --state "$building_state" clock advance "$1" >/dev/null; }
start build 80 25 "$building_state" "$console"
if wait_for build "Select Controller"; then
    tm send-keys -t build Escape
    expect_screen build "Progress Information: Non-destructive Array Build" "the array's build window"
    expect_screen build "Controller 0 - RX-6530RS, Array Drive 0, Type RAID-5" "the array in the prompt line"
    expect_screen build "|   0 %" "the build at its start"
    expect_screen build "Press ESC to quit" "the window's footer"
    expect_absent build "Estimated Time: 00" "no estimate before the percentage rose"
    advance 60
    expect_screen build "|  10 %" "the percentage rises with the controller's clock"
    advance 60
    expect_screen build "|  20 %" "and rises again"
    expect_screen build "Estimated Time: 00:" "an estimate once the percentage rose"
    tm send-keys -t build Escape
    expect_screen build "WARNING: At least one array is not redundant yet !" "Escape leaves a build unfinished"
    expect_absent build "Array Build" "the window is closed"
    tm send-keys -t build x
    expect_screen build "Do you really want to quit ? (Y/N)" "the warning leads straight to the question"
    expect_absent build "Progress Information" "the check ended: no mirror window"
    tm send-keys -t build n
    expect_screen build "Select Controller" "no returns to the list"
    expect_screen build "Kelda Storage Solutions" "the notice line is back"

    # Again; this time the array's build ends, and the mirror's copy follows.
    tm send-keys -t build Escape
    expect_screen build "|  20 %" "the array's build where it stood"
    advance 480
    expect_screen build "Progress Information: Array Build" "the mirror's window after the array's end"
    expect_screen build "Controller 0 - RX-6530RS, Array Drive 3, Type RAID-1" "the mirror in the prompt line"
    expect_screen build "|  50 %" "the mirror's copy at half"
    advance 120
    expect_screen build "|  60 %" "the copy rises"
    tm send-keys -t build Escape
    expect_screen build "WARNING: At least one array is not redundant yet !" "Escape leaves the copy unfinished"
    tm send-keys -t build x
    expect_screen build "Do you really want to quit ? (Y/N)" "the question after the mirror's warning"
    tm send-keys -t build n
    expect_screen build "Select Controller" "no once more"

    # Once every build is done the check shows nothing and goes to the question.
    advance 600
    tm send-keys -t build Escape
    expect_screen build "Do you really want to quit ? (Y/N)" "nothing builds: the question at once"
    expect_absent build "Progress Information" "no window for finished drives"
    tm send-keys -t build y
    expect_screen build "console-exit=0" "yes ends the console"
    expect_restored build
else
    fail "the console did not start on the building preset" build
fi

# --- A terminal too small ------------------------------------------------------
start small 70 20 "$default_state" "$console"
# The pane is narrower than the message: it breaks at the last blank that fits.
expect_screen small "console-exit=1" "the size check's status"
[[ $(screen_of small | sed -n '1,2p') == "The terminal is too small for the console: 70x20, it needs at least"$'\n'"80x25." ]] ||
    fail "the size check's message, broken at a blank" small
expect_restored small

terminal_done
