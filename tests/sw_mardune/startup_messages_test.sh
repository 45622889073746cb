#!/usr/bin/env bash
# What the console's start says to a user who cannot run it: each case runs
# a command as another user and compares its standard output, its standard
# error and its exit status.
set -u
console=$(realpath "${1:?usage: startup_messages_test.sh <mardune> <source folder>}")
source_dir=$(realpath "${2:?usage: startup_messages_test.sh <mardune> <source folder>}")
if [ "$(id -u)" -ne 0 ]; then
    echo "needs the super user to run commands as another user: skipped"
    exit 77
fi
command -v setpriv >/dev/null || { echo "setpriv is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A copy of the start script in a folder of its own, and a PATH with the
# few tools it needs before its root check, but no sudo.
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/console" "$work/tree/scripts/console"
for tool in bash dirname id env; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
chmod -R a+rX "$work"

failures=0
# case: what, expected stdout, expected stderr, expected status, command ...
check() {
    local what=$1 out=$2 err=$3 status=$4
    shift 4
    local got_out got_err got_status
    got_out=$("$@" 2>"$work/err" </dev/null)
    got_status=$?
    got_err=$(cat "$work/err")
    if [[ $got_out != "$out" || $got_err != "$err" || $got_status != "$status" ]]; then
        echo "FAIL: $what"
        echo "  stdout: [$got_out], expected [$out]"
        echo "  stderr: [$got_err], expected [$err]"
        echo "  status: $got_status, expected $status"
        failures=$((failures + 1))
    fi
}
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

check "scripts/console as another user on a host without sudo" \
    "" "scripts/console: the console must be run as root (and this host has no sudo to become root)." 1 \
    as_nobody env -i PATH="$work/bin" "$work/tree/scripts/console"
check "scripts/console with arguments, the same" \
    "" "scripts/console: the console must be run as root (and this host has no sudo to become root)." 1 \
    as_nobody env -i PATH="$work/bin" "$work/tree/scripts/console" -book
check "the console itself as another user" \
    "" "You must be super user to run this program." 1 \
    as_nobody env -i PATH="$work/bin" RQDX_DRIVER="$work/state.json" "$console"

if ((failures)); then
    echo "$failures start-up check(s) failed"
    exit 1
fi
echo "start-up checks passed"
