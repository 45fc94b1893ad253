#!/usr/bin/env bash
# The Ctrl-R repaint on a real terminal (tmux): once the console tool has drawn its
# front page, Ctrl-R clears the screen and paints it again from the image's shadow
# screen (the bytes the pane receives are logged to show it), and the pane then
# shows exactly what it showed before, character by character and colour by colour
# (capture-pane -e).
set -euo pipefail
tool=$(realpath "$1")
here=$(dirname "$0")
. "$here/console-tmux-lib.sh"
work=$(mktemp -d)
# The pane's logger may still be closing its file when the session ends.
trap 'cleanup_tmux; sleep 0.2; rm -rf "$work"' EXIT
S=repaint

tm new-session -d -s $S -x 100 -y 30 "$tool --ports 1 --nvram $work/nvram; sleep 60"
# The front page; its description line is drawn last.
menu='(which key set it needs|SPCR table, per port|the OS will find|take effect) +║'
limit=40
wait_for $S "$menu" $limit
# The rows of the image's 80 x 25 screen; the pane's rows below them are not the
# image's (the repaint's clear, in the colours in force, reaches them too).
screen_rows() { tm capture-pane -e -p -t $S | head -n 25; }
# Drawn when two captures a little apart agree.
settled() {
  local previous="" now
  for _ in $(seq 100); do
    now=$(screen_rows)
    [ -n "$previous" ] && [ "$now" = "$previous" ] && { printf '%s\n' "$now"; return 0; }
    previous=$now
    sleep 0.2
  done
  return 1
}
settled >"$work/drawn"

tm pipe-pane -t $S -O "cat >$work/repaint.bytes"
tm send-keys -t $S C-r
wait_for $S "$menu" $limit
deadline=$((SECONDS + limit))
while :; do
  printf "%s\n" "$(screen_rows)" >"$work/repainted"
  # The front page's description line is the last thing painted.
  grep -q 'which key set it needs' "$work/repaint.bytes" 2>/dev/null && cmp -s "$work/drawn" "$work/repainted" && break
  if [ $SECONDS -gt "$deadline" ]; then
    echo "the repainted pane differs from the one drawn:"
    diff <(cat -v "$work/drawn") <(cat -v "$work/repainted") | head -20
    exit 1
  fi
  sleep 0.2
done
tm pipe-pane -t $S
grep -q $'\e\[2J' "$work/repaint.bytes" || { echo "the pane was not sent a clear"; exit 1; }
echo "repaint check passed ($(stat -c %s "$work/repaint.bytes") bytes painted)"
