#!/usr/bin/env bash
# Captures the bytes that real terminal emulators send for each named key: runs
# each terminal under a virtual X server (Xvfb) with the key recorder inside it,
# presses the keys with xdotool (alone, and some with Shift, Alt or Ctrl held) and
# writes what the recorder received, with the terminals' package versions, to the
# data file that the key tests read.
#
#   scripts/capture-terminal-keys.sh RECORDER [OUTPUT]
#
# RECORDER is build/host/tools/key-recorder (`make capture-keys` builds it and runs
# this script); OUTPUT defaults to tests/terminal/input/terminal_keys.txt.
# Terminals: xterm, rxvt-unicode, stterm (st), pterm (PuTTY), and tmux and screen,
# each inside xterm. Every terminal runs with its Debian defaults: an empty HOME, no
# X resources beyond the packages' own. tmux and screen get a configuration that
# only moves their prefix key off the keys captured here (tmux: none; screen: Ctrl-])
# and, for screen, turns off flow control and detaching.
set -euo pipefail

recorder=$(realpath "${1:?usage: $0 RECORDER [OUTPUT]}")
root=$(cd "$(dirname "$0")/.." && pwd)
output=${2:-$root/tests/terminal/input/terminal_keys.txt}

# Key name in the data file, then the xdotool key that types it.
keys=(
  "Up Up" "Down Down" "Right Right" "Left Left" "Home Home" "End End"
  "Insert Insert" "Delete Delete" "PageUp Prior" "PageDown Next"
  "F1 F1" "F2 F2" "F3 F3" "F4 F4" "F5 F5" "F6 F6" "F7 F7" "F8 F8" "F9 F9" "F10 F10" "F11 F11" "F12 F12"
  "Escape Escape" "Backspace BackSpace" "Tab Tab" "Enter Return"
)
for letter in {a..z}; do keys+=("Ctrl+${letter^^} ctrl+$letter"); done
# Keys with Shift, Alt or Ctrl held, written as "modified" lines. Left out: Shift
# with Insert, Page Up and Page Down, which xterm keeps for itself (paste, scrolling).
modified_keys=(
  "Shift+Up shift+Up" "Shift+Down shift+Down" "Shift+Right shift+Right" "Shift+Left shift+Left"
  "Ctrl+Up ctrl+Up" "Ctrl+Down ctrl+Down" "Ctrl+Right ctrl+Right" "Ctrl+Left ctrl+Left"
  "Alt+Up alt+Up" "Alt+Left alt+Left" "Ctrl+Shift+Right ctrl+shift+Right" "Ctrl+Alt+Down ctrl+alt+Down"
  "Shift+Home shift+Home" "Ctrl+End ctrl+End" "Shift+Delete shift+Delete" "Ctrl+Delete ctrl+Delete"
  "Ctrl+Insert ctrl+Insert" "Ctrl+PageUp ctrl+Prior" "Ctrl+PageDown ctrl+Next" "Alt+PageDown alt+Next"
  "Shift+F1 shift+F1" "Ctrl+F4 ctrl+F4" "Shift+F5 shift+F5" "Ctrl+F8 ctrl+F8" "Alt+F10 alt+F10"
  "Ctrl+F12 ctrl+F12" "Shift+Tab shift+Tab"
)

work=$(mktemp -d)
xvfb_pid=""
terminal_pid=""
cleanup() {
  [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null || true
  tmux -L key-capture kill-server 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home"
export HOME=$work/home
unset TMUX STY

cat >"$work/tmux.conf" <<'EOF'
set -g prefix None
unbind-key C-b
set -g status off
EOF
cat >"$work/screenrc" <<'EOF'
startup_message off
escape ^]]
defflow off
autodetach off
EOF

# A free display number, reported by the server itself.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 display <"$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

version() { dpkg-query -W -f '${Version}' "$1"; }

# Bytes of the recorder's file from offset $2 on.
bytes_from() { local all; all=$(cat "$1"); echo "${all:$2}"; }

# Presses one key and waits for what it sends: until the first byte arrives (at
# most 3 s), then until nothing more has come for 400 ms.
press() {
  local file=$1 key=$2 before after stable=0
  before=$(stat -c %s "$file")
  xdotool key "$key"
  for _ in $(seq 150); do
    [ "$(stat -c %s "$file")" -gt "$before" ] && break
    sleep 0.02
  done
  after=$(stat -c %s "$file")
  while [ "$stable" -lt 20 ]; do
    sleep 0.02
    local now
    now=$(stat -c %s "$file")
    if [ "$now" -eq "$after" ]; then stable=$((stable + 1)); else after=$now; stable=0; fi
  done
  local got
  got=$(bytes_from "$file" "$((before))")
  echo "${got:--}"
}

# capture NAME PACKAGES COMMAND...: runs COMMAND (a terminal that runs the recorder
# on $record) and captures every key.
capture() {
  local name=$1 packages=$2
  shift 2
  local record="$work/$name.hex"
  rm -f "$record"
  "$@" >"$work/$name.log" 2>&1 &
  terminal_pid=$!
  for _ in $(seq 500); do [ -e "$record" ] && break; sleep 0.02; done
  [ -e "$record" ] || { echo "$name: the recorder did not start" >&2; cat "$work/$name.log" >&2; exit 1; }
  local window
  window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$terminal_pid" | head -1)
  xdotool windowfocus --sync "$window"
  sleep 0.5
  local versions="" p
  for p in $packages; do versions+="${versions:+ }$p $(version "$p")"; done
  echo "terminal $name $versions" >>"$work/data"
  local entry
  for entry in "${keys[@]}"; do
    set -- $entry
    echo "key $name $1 $(press "$record" "$2")" >>"$work/data"
  done
  for entry in "${modified_keys[@]}"; do
    set -- $entry
    echo "modified $name $1 $(press "$record" "$2")" >>"$work/data"
  done
  kill "$terminal_pid" 2>/dev/null || true
  wait "$terminal_pid" 2>/dev/null || true
  terminal_pid=""
  echo "$name: captured" >&2
}

: >"$work/data"
capture xterm xterm xterm -e "$recorder" "$work/xterm.hex"
capture rxvt-unicode rxvt-unicode urxvt -e "$recorder" "$work/rxvt-unicode.hex"
capture stterm stterm stterm -e "$recorder" "$work/stterm.hex"
capture pterm pterm pterm -e "$recorder" "$work/pterm.hex"
capture tmux "tmux xterm" xterm -e tmux -L key-capture -f "$work/tmux.conf" new-session "$recorder $work/tmux.hex"
tmux -L key-capture kill-server 2>/dev/null || true
capture screen "screen xterm" xterm -e screen -c "$work/screenrc" "$recorder" "$work/screen.hex"

{
  echo "# Bytes that terminal emulators send for each key in their default modes, as the"
  echo "# program inside them receives them, in hex (- for nothing). Written by"
  echo "# scripts/capture-terminal-keys.sh (make capture-keys); read by the key tests."
  echo "# terminal NAME PACKAGE VERSION...: the Debian packages the capture ran"
  echo "# key NAME KEY BYTES"
  echo "# modified NAME KEY BYTES: a key with Shift, Alt or Ctrl held"
  cat "$work/data"
} >"$output"
echo "wrote $output" >&2
