#!/usr/bin/env bash
# Create new Host Drive in a real terminal (a private tmux server), in parts
# that run side by side: "types" (the types offered by the number of disks,
# the declines, the refusals and the old-format question), "arrays" (RAID 5
# with a hot fix, RAID 5 of less capacity with the SAF-TE slots, RAID 1 with a
# hot fix whose smallest disk comes last, the auto hot plug configuration,
# the cluster question), "faults" (a refused maintenance mode, a disk that
# cannot be initialised, a failing second drive) and "firmware" (Non-Build
# mode, the oldest firmware). Each is checked on the screen and in the
# emulator's state afterwards.
set -u
console=$(realpath "${1:?usage: hdrive_create_terminal_test.sh <mardune> <rqdxemu> <part>}")
emulator=$(realpath "${2:?usage: hdrive_create_terminal_test.sh <mardune> <rqdxemu> <part>}")
part=${3:?usage: hdrive_create_terminal_test.sh <mardune> <rqdxemu> <part>}
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# The host drive list of the first controller of a state, through the
# Express menu's Configure Host Drives.
host_list() {  # session state [options ...]
    local session=$1 state=$2
    shift 2
    start "$session" 80 25 "$state" "$console" "$@"
    wait_for "$session" "Select Controller" || return 1
    tm send-keys -t "$session" Enter
    wait_for "$session" "Express Setup" || return 1
    tm send-keys -t "$session" Enter
    wait_for "$session" "Create new Host Drive"
}

# The disk selection: the list's last line.
creation() {  # session state [options ...]
    host_list "$@" || return 1
    tm send-keys -t "$1" End Enter
    wait_for "$1" "Select Physical Drive"
}

# Chooses a type with the keys given and says yes to the creation's question.
create_as() {  # session key ...
    local session=$1
    shift
    tm send-keys -t "$session" "$@"
    wait_for "$session" "Do you want to create a Host Drive" || fail "no creation question" "$session"
    tm send-keys -t "$session" y
}

# Marks the disks of the lines given (0 the first) and ends the selection.
mark_disks() {  # session line ...
    local session=$1 line
    shift
    for line in "$@"; do
        goto_line "$session" "$line"
        tm send-keys -t "$session" Space
    done
    tm send-keys -t "$session" Enter
}

# The drive lines of a state: what a creation that was not made leaves alone.
drive_lines() {  # state
    emu "$1" show | grep -E '^    (logical|array|mirror|host) drive [0-9]+:'
}

# The type menu's entries as the tags of MenuHDriveType; an offered entry
# shows its hot key in a colour of its own, a disabled one is drawn in one run.
type_entries=("Single Disk     " "Chaining        " "RAID 0          " "RAID 1          " "RAID 1 + HotFix "
    "RAID 4          " "RAID 4 + HotFix " "RAID 5          " "RAID 5 + HotFix " "RAID 10         " "RAID 10 + HotFix")
offered_types() {  # session
    local plain escaped tag list=
    plain=$(whole_screen "$1")
    escaped=$(whole_screen "$1" -e)
    for tag in "${!type_entries[@]}"; do
        grep -qF -- "${type_entries[$tag]}" <<<"$plain" || continue
        grep -qF -- "${type_entries[$tag]}" <<<"$escaped" || list+="$tag "
    done
    echo "${list% }"
}
expect_offered() {  # session "tags" what
    local deadline=$((SECONDS + 20)) got=
    while ((SECONDS < deadline)); do
        got=$(offered_types "$1")
        [[ $got == "$2" ]] && return 0
        sleep 0.05
    done
    fail "$3: types offered \"$got\", expected \"$2\"" "$1"
}

# The type menu's cursor is on the entry: the entry's line shows its first
# letter on the cursor's background.
cursor_type() {  # session
    local plain escaped tag line
    plain=$(whole_screen "$1")
    escaped=$(whole_screen "$1" -e)
    for tag in "${!type_entries[@]}"; do
        line=$(grep -nF -- "${type_entries[$tag]}" <<<"$plain" | head -1 | cut -d: -f1)
        [ -n "$line" ] || continue
        sed -n "${line}p" <<<"$escaped" | grep -qF -- $'\e[47m'"${type_entries[$tag]:0:1}" && echo "$tag"
    done
}
expect_cursor() {  # session tag what
    local deadline=$((SECONDS + 20)) got=
    while ((SECONDS < deadline)); do
        got=$(cursor_type "$1")
        [[ $got == "$2" ]] && return 0
        sleep 0.05
    done
    fail "$3: the cursor is on \"$got\", expected $2" "$1"
}

# The line of a drive in the emulator's state shows the text.
expect_drive() {  # state "kind number" text what
    local deadline=$((SECONDS + 20)) line
    while ((SECONDS < deadline)); do
        line=$(emu "$1" show | grep -m1 -E "^    $2: ")
        grep -qF -- "$3" <<<"$line" && return 0
        sleep 0.05
    done
    echo "FAIL: $4: $2 reads \"$line\""
    failures=$((failures + 1))
}

# --- Types, declines, refusals -------------------------------------------------
if [ "$part" = types ]; then
    # Five free disks on the auto hot plug world: the entries offered for
    # 1, 2, 3 and 5 marked disks, and the entry the cursor starts on.
    counts=$(preset autohotplug)
    if creation types "$counts"; then
        while IFS='|' read -r lines offered start what; do
            tm send-keys -t types d
            expect_gone types "* SCSI-A" "d clears every mark"
            # shellcheck disable=SC2086
            mark_disks types $lines
            expect_offered types "$offered" "$what"
            expect_cursor types "$start" "$what: the cursor's entry"
            tm send-keys -t types Escape
            expect_screen types "ENTER: End selection" "$what: Escape returns to the disks"
        done <<'EOF'
0|0|0|one disk
0 1|0 1 2 3|3|two disks
0 1 2|0 1 2 3 4 5 7|7|three disks
0 1 2 3 4|0 1 2 3 4 5 6 7 8 10|8|five disks: RAID 10 with a hot fix, not without
EOF
        # S marks all five; Escape leaves the selection for the list.
        tm send-keys -t types s
        expect_screen types "* SCSI-A 4   0 i KESTREL" "s marks every disk"
        tm send-keys -t types Escape
        expect_screen types "Select Host Drive" "Escape leaves the selection"
        expect_absent types "─ Choose" "no piece of the type menu is left on the screen"
        leave_and_quit types
    else
        fail "the disk selection did not open" types
    fi

    # Declining the question changes and sends nothing.
    declined=$(preset default)
    before=$(drive_lines "$declined")
    if creation decline "$declined"; then
        emu "$declined" trace on >/dev/null
        emu "$declined" trace clear >/dev/null
        tm send-keys -t decline s Enter
        wait_for decline "RAID 5 + HotFix"
        tm send-keys -t decline Enter
        expect_screen decline "Do you want to create a Host Drive from the selected disk(s) ?" "M3006"
        expect_screen decline "(CAUTION: All data will be destroyed !) (Y/N)" "M3006's warning"
        tm send-keys -t decline n
        expect_screen decline "ENTER: End selection" "no returns to the disks"
        expect_screen decline "* SCSI-C 11" "the marks are kept"
        expect_not_sent "$declined" 0x00000072 "no maintenance mode for a declined creation"
        expect_not_sent "$declined" 0x00000073 "no unlock for a declined creation"
        [[ $(drive_lines "$declined") == "$before" ]] || fail "a declined creation changed the drives" decline
        leave_and_quit decline
    else
        fail "the disk selection did not open" decline
    fi

    # The last host drive number in use: no selection at all.
    last=$(preset lastnumber)
    if host_list last "$last"; then
        tm send-keys -t last End Enter
        expect_screen last "No more Host Drives can be created," "M5060"
        expect_screen last "because the last possible drive number (99) has" "M5060 names 99"
        expect_absent last "Select Physical Drive" "no disk selection"
        tm send-keys -t last x
        expect_screen last "Select Host Drive" "back in the list"
        leave_and_quit last
    else
        fail "the host drive list did not open" last
    fi

    # A disk of the old format, marked in the Advanced menu: asked first.
    old=$(preset disks)
    start old 80 25 "$old" "$console"
    if open_advanced old 0 h "Select Host Drive"; then
        tm send-keys -t old End Enter
        expect_screen old "Select Physical Drive" "the disk selection"
        goto_line old 2
        tm send-keys -t old Space
        expect_screen old "This disk is initialized with old disk format." "M3109"
        expect_screen old "All data on this disk will be lost." "M3109's warning"
        tm send-keys -t old n
        expect_gone old "old disk format" "no"
        expect_absent old "* SCSI-A 2" "no leaves the disk unmarked"
        tm send-keys -t old Space
        wait_for old "old disk format"
        tm send-keys -t old y
        expect_screen old "* SCSI-A 2" "yes marks it"
        leave_and_quit old
    else
        fail "the host drive list did not open" old
    fi
fi

# --- Arrays and mirrors ----------------------------------------------------
if [ "$part" = arrays ]; then
    # RAID 5 with a hot fix from the default world's four free disks.
    made=$(preset default)
    if creation raid5 "$made"; then
        tm send-keys -t raid5 s Enter
        expect_cursor raid5 8 "four disks start on RAID 5 + HotFix"
        tm send-keys -t raid5 Enter
        expect_screen raid5 "Do you want to create a Host Drive" "M3006"
        tm send-keys -t raid5 y
        expect_screen raid5 "Used Capacity per Drive (1..17366 MB): 17366" "the capacity input"
        tm send-keys -t raid5 Enter
        # The disks are not all on the SAF-TE enclosure's channel.
        expect_screen raid5 "SAF-TE found, but automatic SAF-TE configuration not possible." "M4051"
        tm send-keys -t raid5 x
        expect_screen raid5 "   18  RAID5    build         RW         34732 MB  RAID-5    Array  18" "the new host drive"
        expect_state "$made" "array drive 18: RAID-5 build, members 18 19 20, hot fix 21, 34732 MB" "the array with its hot fix"
        expect_state "$made" "host drive 18: on drive 18 from sector 0, 34732 MB" "the host drive on it"
        expect_no_state "$made" "locks:" "the maintenance mode was left"
        leave_and_quit raid5
    else
        fail "the disk selection did not open" raid5
    fi

    # RAID 5 of three disks with less capacity; the disks get their SAF-TE slots.
    smaller=$(preset hostcreate)
    if creation smaller "$smaller"; then
        tm send-keys -t smaller s Enter
        expect_cursor smaller 7 "three disks start on RAID 5"
        create_as smaller Enter
        expect_screen smaller "Used Capacity per Drive (1..70006 MB): 70006" "the capacity input"
        tm send-keys -t smaller 80000 Enter
        expect_screen smaller "Used Capacity per Drive (1..70006 MB): 70006" "a value above the range is asked again"
        tm send-keys -t smaller 30000 Enter
        expect_screen smaller "for SAF-TE Auto Hot Plug? (Y/N)" "M3075"
        tm send-keys -t smaller y
        expect_screen smaller "   1   RAID5    build         RW         60000 MB  RAID-5    Array   1" "the smaller host drive"
        expect_state "$smaller" "array drive 1: RAID-5 build, members 1 2 3, hot fix -, 60000 MB" "two disks' share of 30000 MB"
        expect_state "$smaller" "slot 0 (target 0): channel 0 target 0" "slot 0 holds the first disk"
        expect_state "$smaller" "slot 2 (target 2): channel 0 target 2" "slot 2 holds the third"
        expect_no_state "$smaller" "locks:" "the maintenance mode was left"
        leave_and_quit smaller
    else
        fail "the disk selection did not open" smaller
    fi

    # RAID 1 with a hot fix over three disks, the smallest last: its drive is
    # the main one, the second disk's the hot fix. No to the auto hot plug.
    mirror=$(preset autohotplug)
    if creation mirror "$mirror"; then
        mark_disks mirror 2 3 4
        create_as mirror H
        expect_screen mirror "Used Capacity per Drive (1..34732 MB): 34732" "the smallest disk's capacity"
        tm send-keys -t mirror Escape
        expect_screen mirror "feature of the controller for this array?" "M3076"
        tm send-keys -t mirror n
        expect_screen mirror "   1   PD_A004  build         RW         34732 MB  RAID-1    RAID-1  1" "the new mirror's host drive"
        expect_state "$mirror" "mirror drive 1: build, components 1 2, 34732 MB" "the smallest disk's drive leads the mirror"
        expect_drive "$mirror" "logical drive 1" "disks 0:4," "drive 1 on the smallest, last disk"
        expect_drive "$mirror" "logical drive 3" "disks 0:3," "drive 3 on the second disk"
        expect_drive "$mirror" "logical drive 3" "pool hot fix" "the second disk's drive is the hot fix"
        expect_state "$mirror" "enclosure at channel 1 target 0: KESTREL SHELF 8, non-intelligent" "no to the auto hot plug writes nothing"
        expect_no_state "$mirror" "locks:" "the maintenance mode was left"
        leave_and_quit mirror
    else
        fail "the disk selection did not open" mirror
    fi

    # Yes to the auto hot plug: the enclosure on the fault bus takes the disks.
    plugged=$(preset autohotplug)
    if creation autoplug "$plugged"; then
        mark_disks autoplug 0 1 2
        create_as autoplug Enter
        wait_for autoplug "Used Capacity per Drive"
        tm send-keys -t autoplug Enter
        expect_screen autoplug "Do you want to activate the Auto Hot Plug" "M3076"
        tm send-keys -t autoplug y
        expect_screen autoplug "For identification of the disks, it is recommended" "M5064"
        tm send-keys -t autoplug x
        expect_state "$plugged" "enclosure at channel 1 target 0: Kelda ENCL_0, non-intelligent" "the enclosure's vendor and name"
        expect_state "$plugged" "entry: enclosure 0 channel 0 target 0 slot 0" "the first disk's entry"
        expect_state "$plugged" "entry: enclosure 0 channel 0 target 2 slot 2" "the third disk's entry"
        leave_and_quit autoplug
    else
        fail "the disk selection did not open" autoplug
    fi

    # The cluster question for disks on the cluster channel only, though the
    # controller reports no cluster.
    cluster=$(preset standalone)
    if creation cluster "$cluster"; then
        mark_disks cluster 0 1
        create_as cluster 0
        expect_screen cluster "Do you want to set the Host Drive type to 'Cluster'? (Y/N)" "M3105"
        tm send-keys -t cluster y
        wait_for cluster "Used Capacity per Drive"
        tm send-keys -t cluster Enter
        expect_drive "$cluster" "host drive 1" "cluster drive" "the RAID 0 drive's host drive is a cluster drive"
        expect_screen cluster "Create new Host Drive" "back in the list"
        # A disk off the cluster channel: no question.
        tm send-keys -t cluster End Enter
        wait_for cluster "Select Physical Drive"
        mark_disks cluster 0 1
        create_as cluster 0
        expect_screen cluster "Used Capacity per Drive" "the capacity input"
        expect_absent cluster "Do you want to set the Host Drive type to 'Cluster'? (Y/N)" "no M3105"
        tm send-keys -t cluster Enter
        expect_drive "$cluster" "host drive 3" "on drive 3" "the second RAID 0 drive's host drive"
        emu "$cluster" show | grep -E "^    host drive 3: " | grep -qF "cluster drive" && fail "a plain host drive expected" cluster
        leave_and_quit cluster
    else
        fail "the disk selection did not open" cluster
    fi
fi

# --- Faults --------------------------------------------------------------------
if [ "$part" = faults ]; then
    # Each fault shows an error and leaves no array or mirror drive half made;
    # drives of one disk made before it stay, as the controller keeps them.
    while IFS='|' read -r world arguments lines text back what; do
        state=$(preset "$world")
        before=$(emu "$state" show | grep -E '^    (array|mirror) drive [0-9]+:')
        # shellcheck disable=SC2086
        emu "$state" fault add --ioctl 0x4A00 $arguments >/dev/null
        if creation fault "$state"; then
            # shellcheck disable=SC2086
            mark_disks fault $lines
            create_as fault Enter
            expect_screen fault "$text" "$what"
            tm send-keys -t fault x
            expect_screen fault "$back" "$what: back"
            after=$(emu "$state" show | grep -E '^    (array|mirror) drive [0-9]+:')
            [[ $after == "$before" ]] || fail "$what: the drives changed: $after" fault
            expect_no_state "$state" "locks:" "$what: no lock left"
            leave_and_quit fault
        else
            fail "the disk selection did not open" fault
        fi
        tm kill-session -t fault 2>/dev/null
    done <<'EOF'
hostcreate|--opcode 0x72 --status 0x0F|0 1 2|Could not enter Maintenance Mode.|* SCSI-A 2   0 i TALLIS|a refused maintenance mode: the disks again, still marked
disks|--opcode 0x20000002 --status 6|1|on SCSI-A ID 1.|Select Host Drive|a disk that cannot be initialised
hostcreate|--opcode 0x0E --status 6 --skip 1 --once|0 1 2|Error: Controller returned error code|Select Host Drive|the second drive cannot be made
EOF
fi

# --- Non-Build mode and the oldest firmware ------------------------------------
if [ "$part" = firmware ]; then
    # Non-Build mode: its own question; no declines sends nothing.
    nonbuild=$(preset nonbuild)
    if creation nonbuild "$nonbuild"; then
        emu "$nonbuild" trace on >/dev/null
        emu "$nonbuild" trace clear >/dev/null
        tm send-keys -t nonbuild s Enter
        wait_for nonbuild "RAID 5 "
        tm send-keys -t nonbuild Enter
        expect_screen nonbuild "Because the firmware is in a 'Non-Build' mode," "M3041"
        expect_screen nonbuild "no redundancy information will be generated!" "M3041's warning"
        tm send-keys -t nonbuild n
        expect_screen nonbuild "ENTER: End selection" "no returns to the disks"
        expect_not_sent "$nonbuild" 0x00000072 "no maintenance mode after no"
        expect_not_sent "$nonbuild" 0x00000073 "no unlock after no"
        tm send-keys -t nonbuild Enter
        wait_for nonbuild "RAID 5 "
        tm send-keys -t nonbuild Enter
        wait_for nonbuild "Because the firmware is in a 'Non-Build' mode,"
        tm send-keys -t nonbuild y
        wait_for nonbuild "Used Capacity per Drive"
        tm send-keys -t nonbuild Enter
        wait_for nonbuild "for SAF-TE Auto Hot Plug? (Y/N)"
        tm send-keys -t nonbuild n
        expect_state "$nonbuild" "array drive 1: RAID-5" "the array"
        expect_state "$nonbuild" "host drive 1: on drive 1" "its host drive"
        expect_state "$nonbuild" "slot 0 (target 0): free" "no to the slots leaves them free"
        leave_and_quit nonbuild
    else
        fail "the disk selection did not open" nonbuild
    fi

    # Firmware 1.18: the array in one call, without a capacity question.
    legacy=$(preset legacyfree)
    if creation legacy "$legacy"; then
        tm send-keys -t legacy s Enter
        create_as legacy Enter
        expect_screen legacy "   1   " "the new host drive in the list"
        expect_absent legacy "Used Capacity per Drive" "no capacity question"
        expect_state "$legacy" "array drive 1: RAID-5" "the array"
        expect_state "$legacy" "stripe 32 KB" "the old stripe size"
        expect_state "$legacy" "host drive 1: on drive 1" "its host drive"
        expect_no_state "$legacy" "locks:" "the maintenance mode was left"
        leave_and_quit legacy
    else
        fail "the disk selection did not open" legacy
    fi
fi

terminal_done
