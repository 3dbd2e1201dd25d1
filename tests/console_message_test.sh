#!/bin/sh
# SPDX-License-Identifier: ISC
# usage: console_message_test.sh COMMAND...   (the Windows tool, under wine)
#
# A message for a Windows console is written as UTF-16 text, which no file
# or pipe ever sees. script(1) gives wine a terminal, which wine turns into
# the tool's console: the message must show once, the name as typed, and end
# in one line end.
command -v script >/dev/null || {
    echo "skipped: needs script (Debian package bsdutils)"
    exit 77
}
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

name='missing-Łódź.bin'
command=
for word in "$@" "$name" out.bin; do
    command="$command '$(printf '%s' "$word" | sed "s/'/'\\\\''/g")'"
done
script -qec "$command" /dev/null </dev/null >screen 2>&1
status=$?

# What the terminal shows, without its control sequences and carriage returns.
sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' screen | tr -d '\r' >shown
fail() {
    echo "FAIL: $*; the terminal showed:"
    cat shown
    exit 1
}
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ "$(grep -c 'fopen failed' shown)" -eq 1 ] || fail "not one message"
[ "$(tail -n 1 shown)" = "fopen failed $name" ] || fail "the message is not the last line, as typed"
[ -z "$(tail -c 1 shown)" ] || fail "the message has no line end"
[ ! -e out.bin ] || fail "out.bin was created"
echo "ok: fopen failed $name, shown on a console"
