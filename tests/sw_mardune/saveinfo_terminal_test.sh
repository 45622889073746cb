#!/usr/bin/env bash
# Save Information in a real terminal on emulated controllers: the report in
# the view, the file it writes (the same as the command line's report but
# for the time it was made), an existing file kept on no, a symbolic link in
# the file's place refused, a report longer than the view, and a message log
# that cannot be read.
set -u
usage="usage: saveinfo_terminal_test.sh <mardune> <rqdxemu>"
console=$(realpath "${1:?$usage}")
emulator=$(realpath "${2:?$usage}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root
tm new-session -d -s keep "sleep 3600"

# The report view of the state's first controller, the console started in
# folder dir (where the file lands).
open_view() {  # session state dir
    (cd "$3" && start "$1" 80 25 "$2" "$console")
    expect_screen "$1" "Select Controller" "the controller list"
    tm send-keys -t "$1" Enter
    expect_screen "$1" "Express Setup" "the Express main menu"
    tm send-keys -t "$1" s
    expect_screen "$1" " View Information " "the report view"
}
# Escape, yes to saving and Enter on the file name the question offers.
save_offered() {  # session
    tm send-keys -t "$1" Escape
    expect_screen "$1" "Do you want to save the information file ? (Y/N)" "the saving question"
    tm send-keys -t "$1" y
    expect_screen "$1" "File: raidsave.txt" "the file name question with its default"
    tm send-keys -t "$1" Enter
}
# The file question and the busy box of the writing have gone.
written() {  # session
    wait_gone "$1" "File: raidsave.txt" 10
    wait_gone "$1" "Please wait..." 30
}
leave() {  # session
    local i
    for ((i = 0; i < 4; ++i)); do
        screen_of "$1" | grep -qF "Select Controller" && ! screen_of "$1" | grep -qF "Express Setup" && break
        tm send-keys -t "$1" Escape
        wait_gone "$1" "Express Setup" 2
    done
    quit_yes "$1"
    tm kill-session -t "$1"
}
# The report without its title and rule (the program's title on the screen,
# the report's name on the command line) and the time it was made.
timeless() { tail -n +3 "$1" | grep -v "^Date/Time:"; }

# --- modern: the view, the file and the command line's report ------------------
modern=$(preset modern)
dir=$(mktemp -d -p "$work" save.XXXXXX)
open_view v "$modern" "$dir"
expect_screen v "RX-8540RS" "the view shows the controller"
tm send-keys -t v C-End
expect_screen v "Host Drive 4" "the view's last lines reach the last host drive"
tm send-keys -t v Enter
expect_screen v " View Information " "Enter starts the view again"
save_offered v
written v
[[ -s $dir/raidsave.txt ]] || fail "no raidsave.txt written" v
RQDX_DRIVER=$modern "$console" "-saveinfo:$dir/cli.txt" >/dev/null 2>&1
if ! diff <(timeless "$dir/raidsave.txt") <(timeless "$dir/cli.txt") >"$work/diff"; then
    echo "FAIL: the screen's file differs from the command line's report"; cat "$work/diff"; failures=$((failures + 1))
fi
grep -q "^Date/Time:" "$dir/raidsave.txt" || fail "the file has no Date/Time line" v
head -1 "$dir/raidsave.txt" | grep -qF "Zor RAID Console -- v" || fail "the file's title is not the program's" v
expect_screen v "Express Setup" "back in the main menu"

# An existing file and no to overwriting: the file stays as it was.
echo "kept" >"$dir/raidsave.txt"
tm send-keys -t v s
expect_screen v " View Information " "the view again"
save_offered v
expect_screen v "File already exists !" "the overwrite question"
tm send-keys -t v n
expect_gone v "File already exists !" "no to overwriting"
[[ $(cat "$dir/raidsave.txt") == kept ]] || fail "no to overwriting changed the file" v
# Yes overwrites it.
tm send-keys -t v s
expect_screen v " View Information " "the view once more"
save_offered v
expect_screen v "File already exists !" "the overwrite question again"
tm send-keys -t v y
wait_gone v "File already exists !"
written v
diff -q <(timeless "$dir/raidsave.txt") <(timeless "$dir/cli.txt") >/dev/null || fail "yes did not overwrite the file" v
# Escape and no to saving writes nothing.
rm -f "$dir/raidsave.txt"
tm send-keys -t v s
expect_screen v " View Information " "the view for no"
tm send-keys -t v Escape
expect_screen v "Do you want to save the information file ? (Y/N)" "the saving question"
tm send-keys -t v n
expect_gone v "Do you want to save" "no to saving"
[[ -e $dir/raidsave.txt ]] && fail "no to saving wrote a file" v
leave v

# --- a symbolic link named raidsave.txt: refused, its target untouched ---------
s=$(preset modern)
dir=$(mktemp -d -p "$work" link.XXXXXX)
echo "target" >"$dir/target.txt"
ln -s target.txt "$dir/raidsave.txt"
open_view l "$s" "$dir"
save_offered l
expect_screen l "File already exists !" "a link counts as an existing file"
tm send-keys -t l y
expect_screen l "Error: Unable to open file !" "the link is refused"
tm send-keys -t l x
[[ $(cat "$dir/target.txt") == target ]] || fail "the link's target was written" l
[[ -L $dir/raidsave.txt ]] || fail "the link was replaced" l
leave l

# --- 3100 service messages: the view ends with the notice, the file has them all
s=$(preset modern)
emu "$s" log 0 --add 3100 >/dev/null
dir=$(mktemp -d -p "$work" long.XXXXXX)
open_view m "$s" "$dir"
tm send-keys -t m C-End
expect_screen m "!! Out of memory. Press Esc and save complete information to disk !!" "the view's last line"
save_offered m
written m
for n in 1 3000 3100; do
    grep -q "Service message $n\$" "$dir/raidsave.txt" || fail "the file lacks service message $n" m
done
leave m

# --- the message log cannot be read: the report is still written ---------------
s=$(preset modern)
dir=$(mktemp -d -p "$work" nolog.XXXXXX)
emu "$s" fault add --ioctl 0x4A00 --opcode 0x7F --status 6 >/dev/null
open_view f "$s" "$dir"
save_offered f
written f
expect_absent f "Error:" "no error display for the message log"
grep -q "RX-8540RS" "$dir/raidsave.txt" || fail "no report written without the message log" f
leave f

# --- the controller cannot be read again: the error display, then an empty view
s=$(preset modern)
dir=$(mktemp -d -p "$work" noread.XXXXXX)
(cd "$dir" && start r 80 25 "$s" "$console")
expect_screen r "Select Controller" "the controller list"
tm send-keys -t r Enter
expect_screen r "Express Setup" "the Express main menu"
emu "$s" fault add --ioctl 0x4A00 --opcode 0x01 --status 6 >/dev/null
tm send-keys -t r s
expect_screen r "Error: Controller returned error code" "a failed read shows the error display"
tm send-keys -t r x
expect_gone r "Controller returned error code" "a key closes the error display"
expect_absent r "Controller Information" "the view holds no report"
emu "$s" fault clear >/dev/null
tm send-keys -t r Escape
expect_screen r "Do you want to save the information file ? (Y/N)" "the saving question"
tm send-keys -t r n
leave r

terminal_done
