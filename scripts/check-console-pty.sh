#!/usr/bin/env bash
# `serial-console --pty` with real terminal programs in tmux: picocom on COM1's
# pseudo-terminal and screen on COM2's. Both show the front page (text out), a
# Ctrl-R typed on one repaints both, keys typed on either reach the front page
# (keys in), whose answer both then show, and a client attaching later gets the
# screen repainted. SIGTERM ends the tool cleanly. First, on a
# tool of its own: output piled up for a port nobody has opened yet, then a client
# opening it, leaves the machine running.
set -euo pipefail
tool=$(realpath "$1")
here=$(dirname "$0")
. "$here/console-tmux-lib.sh"
work=$(mktemp -d)
trap 'cleanup_tmux; [ -n "${tool_pid:-}" ] && kill "$tool_pid" 2>/dev/null; rm -rf "$work"' EXIT

# start_tool [OPTION...]: the tool on ptys in the background; sets tool_pid, com1, com2.
start_tool() {
  "$tool" --pty --nvram "$work/nvram" "$@" >"$work/out" 2>&1 &
  tool_pid=$!
  for _ in $(seq 100); do grep -q '^COM2: ' "$work/out" && break; sleep 0.05; done
  com1=$(sed -n 's/^COM1: //p' "$work/out")
  com2=$(sed -n 's/^COM2: //p' "$work/out")
  [ -c "$com1" ] && [ -c "$com2" ] || { cat "$work/out"; echo "no pseudo-terminals printed"; exit 1; }
}
# stop_tool: SIGTERM, which ends the tool with status 128+15 and says so.
stop_tool() {
  kill -TERM "$tool_pid"
  wait "$tool_pid" && status=0 || status=$?
  tool_pid=
  [ "$status" -eq 143 ] || { cat "$work/out"; echo "the tool ended with $status on SIGTERM, not 128+15"; exit 1; }
  grep -q 'stopped by a signal' "$work/out" || { cat "$work/out"; exit 1; }
}
limit=40
help='Up/Down select  Enter open'

# The backlog: a paste into the key tester on COM2 draws far more for COM1 than its
# pty holds while nobody reads it, and the firmware then waits with no timer armed;
# a client opening COM1 must find the machine running. The host build draws fast
# enough for the backlog to build up in seconds.
start_tool --host-build
tm new-session -d -s backlog2 -x 100 -y 30 "picocom -q -b 115200 $com2"
wait_for backlog2 "$help" $limit
tm send-keys -t backlog2 Enter
wait_for backlog2 'Key Tester' $limit
tm send-keys -t backlog2 -l "$(printf 'abcdefghijklmnopqrstuvwxyz%.0s' $(seq 39))"
wait_for backlog2 'key 1014\)' $limit
tm send-keys -t backlog2 Escape Escape
wait_for backlog2 'which key set it needs' $limit
sleep 1.5  # the second Esc's own second, after which no timer is armed
tm new-session -d -s backlog1 -x 100 -y 30 "picocom -q -b 115200 $com1"
# picocom discards what is typed before it has set up its own terminal, which it
# does right after opening the port.
sleep 1
tm send-keys -t backlog1 C-r 2>/dev/null || true  # the session is gone when the tool is
wait_for backlog1 "$help" $limit || { cat "$work/out"; echo "COM1 opened after a backlog"; exit 1; }
tm send-keys -t backlog1 Down
wait_for backlog2 'SPCR table, per port' $limit || { cat "$work/out"; echo "COM1 opened after a backlog"; exit 1; }
tm kill-session -t backlog1
tm kill-session -t backlog2
stop_tool

start_tool

tm new-session -d -s picocom -x 100 -y 30 "picocom -q -b 115200 $com1"
tm new-session -d -s screen -x 100 -y 30 "screen -T xterm $com2 115200"
# Both ports' lines run at 115200 baud and the PE image's port accesses are trapped,
# so a whole screen for two terminals takes seconds: generous bounds.
wait_for picocom "$help" $limit
# Whatever was drawn before they attached, Ctrl-R repaints every terminal: the
# repaint clears the screen first, so the help line comes back only with it.
tm send-keys -t picocom C-r
wait_for picocom 'Serial Console Front Page' $limit
wait_for picocom "$help" $limit
wait_for screen "$help" $limit
# A key on COM2 moves the selection on both.
tm send-keys -t screen Down
wait_for screen 'SPCR table, per port' $limit
wait_for picocom 'SPCR table, per port' $limit
# Enter on COM1 opens the page on both.
tm send-keys -t picocom Enter
wait_for picocom 'Save \]' $limit
wait_for screen 'Save \]' $limit

# A client that leaves and a new one that opens the port: the newcomer sees the page
# at once (its opening asks for a repaint), with nothing typed.
tm kill-session -t screen
sleep 0.5
tm new-session -d -s again -x 100 -y 30 "picocom -q -b 115200 $com2"
wait_for again 'Save \]' $limit || { cat "$work/out"; echo "a new client saw no screen"; exit 1; }

stop_tool
echo "pty checks passed"
