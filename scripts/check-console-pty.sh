#!/usr/bin/env bash
# `serial-console --pty` with real terminal programs in tmux: picocom on COM1's
# pseudo-terminal and screen on COM2's. Both show the front page (text out), a
# Ctrl-R typed on one repaints both, and keys typed on either reach the front page
# (keys in), whose answer both then show. SIGTERM ends the tool cleanly.
set -euo pipefail
tool=$(realpath "$1")
here=$(dirname "$0")
. "$here/console-tmux-lib.sh"
work=$(mktemp -d)
trap 'cleanup_tmux; [ -n "${tool_pid:-}" ] && kill "$tool_pid" 2>/dev/null; rm -rf "$work"' EXIT

"$tool" --pty --nvram "$work/nvram" >"$work/out" 2>&1 &
tool_pid=$!
for _ in $(seq 100); do grep -q '^COM2: ' "$work/out" && break; sleep 0.05; done
com1=$(sed -n 's/^COM1: //p' "$work/out")
com2=$(sed -n 's/^COM2: //p' "$work/out")
[ -c "$com1" ] && [ -c "$com2" ] || { cat "$work/out"; echo "no pseudo-terminals printed"; exit 1; }

tm new-session -d -s picocom -x 100 -y 30 "picocom -q -b 115200 $com1"
tm new-session -d -s screen -x 100 -y 30 "screen -T xterm $com2 115200"
menu1='Each key as the firmware receives it'
# Whatever was drawn before they attached, Ctrl-R repaints every terminal.
sleep 0.3
tm send-keys -t picocom C-r
wait_for picocom "$menu1"
wait_for screen "$menu1"
wait_for screen 'Serial Console Front Page'
# A key on COM2 moves the selection on both.
tm send-keys -t screen Down
wait_for screen 'SPCR table, per port'
wait_for picocom 'SPCR table, per port'
# Enter on COM1 opens the page on both.
tm send-keys -t picocom Enter
wait_for picocom 'Save \]'
wait_for screen 'Save \]'

kill -TERM "$tool_pid"
wait "$tool_pid" && status=0 || status=$?
tool_pid=
[ "$status" -eq 0 ] || { cat "$work/out"; echo "the tool ended with $status on SIGTERM"; exit 1; }
grep -q 'stopped by a signal' "$work/out" || { cat "$work/out"; exit 1; }
echo "pty checks passed"
