#!/usr/bin/env bash
# Every key that the terminfo descriptions of xterm, vt100, vt220, linux and putty
# name (arrows, Home, End, Insert, Delete, Page Up/Down, F1-F12) is sent through
# `serial-console keys` under the key set that terminal needs, and must come out as
# its UEFI key. Keys that no key set decodes are listed per terminal and must come
# out as Esc followed by their characters, so a change in either direction shows.
# The sequences come from ncurses' tput at test time.
set -euo pipefail
tool=$1

declare -A key_name=(
  [kcuu1]=Up [kcud1]=Down [kcuf1]=Right [kcub1]=Left [khome]=Home [kend]=End
  [kich1]=Insert [kdch1]=Delete [kpp]=Page_Up [knp]=Page_Down
  [kf1]=F1 [kf2]=F2 [kf3]=F3 [kf4]=F4 [kf5]=F5 [kf6]=F6 [kf7]=F7 [kf8]=F8
  [kf9]=F9 [kf10]=F10 [kf11]=F11 [kf12]=F12)
caps=(kcuu1 kcud1 kcuf1 kcub1 khome kend kich1 kdch1 kpp knp
      kf1 kf2 kf3 kf4 kf5 kf6 kf7 kf8 kf9 kf10 kf11 kf12)

# terminal | key set it needs | keys that no key set decodes
table=(
  "xterm  0x50"
  "vt100  0x41 kf5 kf6 kf7 kf8 kf9 kf10"
  "vt220  0x02"
  "linux  0x02"
  "putty  0x50"
)

failures=0
checked=0
for row in "${table[@]}"; do
  read -r term mask dead <<<"$row"
  for cap in "${caps[@]}"; do
    seq=$(tput -T "$term" "$cap" 2>/dev/null) || continue
    [ -n "$seq" ] || continue
    out=$(printf '%s' "$seq" | "$tool" keys --key-set "$mask")
    first=$(head -n1 <<<"$out" | sed -n 's/.* key=\([^ ]*\) .*/\1/p')
    want=${key_name[$cap]}
    if [[ " $dead " == *" $cap "* ]]; then want=Esc; fi
    checked=$((checked + 1))
    if [ "$first" != "$want" ]; then
      echo "$term $cap ($(printf '%s' "$seq" | od -An -tx1 | tr -d '\n')) under $mask: got '$first', want '$want'"
      failures=$((failures + 1))
    fi
  done
done
echo "$checked terminfo keys checked, $failures wrong"
[ "$failures" -eq 0 ]
