#!/usr/bin/env bash
# The interactive console tool as a user meets it, run in tmux: the front page is
# drawn; a table of named keys typed through tmux arrives in the key tester as the
# expected UEFI key under the default key set; a lone Esc takes the decoder's second
# of wall time; an idle console uses no CPU; a key-set change saved in Setup takes
# effect after a reboot (from the menu, and from ESC R ESC r ESC R, which keeps it);
# the status line says how to leave and Ctrl-] opens a command menu (help, BREAK,
# repaint, log); Ctrl-] q leaves with the terminal as it was; --record makes a
# recording asciinema reads and --log a text log of the front page, both across a
# reboot; --reset-settings puts Setup back; Ctrl-] z suspends and fg resumes in raw
# mode; a terminal that closes ends the tool; a terminal that cuts off part of the
# firmware's screen is warned about inside the console, one that does not is not.
set -euo pipefail
tool=$(realpath "$1")
here=$(dirname "$0")
. "$here/console-tmux-lib.sh"
work=$(mktemp -d)
trap 'cleanup_tmux; rm -rf "$work"' EXIT
nvram=$work/nvram
S=console

# boot SESSION OPTION...: the tool with the options in a session of its own, until
# its front page is drawn. leave SESSION TEXT: Ctrl-] q, then TEXT once the tool has
# ended, and the session closed.
boot() {
  local session=$1
  shift
  tm new-session -d -s "$session" -x 100 -y 30 "$tool $*; sleep 60"
  wait_for "$session" "$menu"
}
leave() {
  tm send-keys -t "$1" C-] q
  wait_for "$1" "$2"
  tm kill-session -t "$1"
}

# One port: every byte drawn also crosses the second port's line at 115200 baud, and
# the PE image's trapped port accesses make that the slow part. --pty checks two.
tm new-session -d -s $S -x 100 -y 30 \
  "$tool --ports 1 --nvram $nvram; echo \"EXITED rc=\$?\"; stty -a | grep -qE -- '(^| )-(icanon|echo)( |;|\$)' && echo TTY raw || echo TTY cooked; sleep 60"

# The front page (the menu's description line is drawn last).
menu='(which key set it needs|SPCR table, per port|the OS will find|take effect) +║'
wait_for $S "$menu"
page=$(screen_text $S)
for item in 'Key tester' 'Console settings' 'OS hand-over' 'Reboot' '╔═+' '╚═+╝' 'Firmware console on 1 serial terminal'; do
  grep -qE -- "$item" <<<"$page" || { echo "front page lacks: $item"; echo "$page"; exit 1; }
done

# The status line below the firmware's 25 rows says how to leave, while it runs.
wait_for $S '^serial-console: Ctrl-\] q leaves, Ctrl-\] \? lists the commands'

# A second tool on the same store is refused, as two machines cannot share a flash.
if second=$("$tool" --ports 1 --nvram "$nvram" 2>&1 </dev/null); then echo "a second tool ran on the store"; exit 1; fi
grep -q 'is in use by another serial-console' <<<"$second" || { echo "$second"; exit 1; }

# Five ports: the tool says what becomes of the fifth (here ended at once by an
# input that is closed).
five=$("$tool" --host-build --ports 5 --nvram "$work/five" 2>&1 </dev/null) || true
grep -q 'COM5 is a Super I/O port with no slot among Setup' <<<"$five" || { echo "$five"; exit 1; }

# Idle: no CPU used while nothing happens.
pid=$(pgrep -f -- "^$tool (--ports 1 )?--nvram $nvram" | head -n1)
t0=$(awk '{print $14 + $15}' /proc/$pid/stat)
sleep 1
t1=$(awk '{print $14 + $15}' /proc/$pid/stat)
idle_ticks=$((t1 - t0))
echo "idle CPU: $idle_ticks clock ticks in 1 s"
[ "$idle_ticks" -le 3 ] || { echo "the idle console used CPU: $idle_ticks ticks in 1 s"; exit 1; }

# The key tester: tmux key name, and the key the firmware must receive.
tm send-keys -t $S Enter
wait_for $S 'Key Tester'
wait_for $S 'Key set: COM1 0x50'
keys=(
  "Up:Up" "Down:Down" "Left:Left" "Right:Right" "Home:Home" "End:End" "IC:Insert" "DC:Delete"
  "PPage:Page Up" "NPage:Page Down" "F1:F1" "F2:F2" "F3:F3" "F4:F4" "F5:F5" "F6:F6" "F7:F7" "F8:F8"
  "F9:F9" "F10:F10" "F11:F11" "F12:F12" "BSpace:Backspace" "Tab:Tab" "Enter:Enter" "C-a:Ctrl-A" "a:'a'"
  "Space:Space"
)
count=0
for entry in "${keys[@]}"; do
  name=${entry%%:*}
  want=${entry#*:}
  count=$((count + 1))
  tm send-keys -t $S "$name"
  wait_for $S "Key: +$want +\(COM1, key $count\)" || { echo "tmux key $name did not arrive as $want"; exit 1; }
done

# A paste of 1,000 bytes in one write arrives whole, key by key, in order: the last
# key is the 1,000th of the paste and the list shows the ones before it.
paste=$(printf 'abcdefghijklmnopqrstuvwxyz%.0s' $(seq 39))
paste=${paste:0:1000}
tm send-keys -t $S -l "$paste"
count=$((count + 1000))
wait_for $S "Key: +'l' +\(COM1, key $count\)" 60 || { echo "the paste did not arrive whole"; exit 1; }
wait_for $S "^ ║  'l'  6C" 10
screen_text $S | grep -A2 "^ ║  'l'  6C" | tr -d '\n' | grep -qE "'l'  6C.*'k'  6B.*'j'  6A" ||
  { echo "the paste's keys are not in order"; screen_text $S; exit 1; }

# A lone Esc: the decoder waits its second for the rest of a sequence, in wall time.
start=$(date +%s%N)
tm send-keys -t $S Escape
wait_for $S 'Key: +Esc +\(COM1, key' 5
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
echo "lone Esc arrived after $elapsed_ms ms"
[ "$elapsed_ms" -ge 900 ] && [ "$elapsed_ms" -le 2200 ] || { echo "lone Esc after $elapsed_ms ms, not about 1 s"; exit 1; }

# Esc Esc leaves. A burst of arrow keys in one write moves the selection once per
# key: three Downs from the first item reach the last, three Ups come back.
tm send-keys -t $S Escape Escape
wait_for $S "$menu"
tm send-keys -t $S -l $'\e[B\e[B\e[B'
wait_for $S 'Restart the machine: settings saved in Setup take effect'
tm send-keys -t $S -l $'\e[A\e[A\e[A'
wait_for $S 'Each key as the firmware receives it'
# Change COM1's key set to 0x20 and save.
tm send-keys -t $S Down Enter
wait_for $S 'Save \]'
tm send-keys -t $S Down Left Left Left
wait_for $S '\* Key set +< 0x20 >'
tm send-keys -t $S Up Up Up Enter
wait_for $S 'Saved in Setup'
tm send-keys -t $S Escape
wait_for $S "$menu"
# Reboot from the menu: the setting is in effect.
tm send-keys -t $S Down Down Enter
wait_for $S "$menu"
tm send-keys -t $S Enter
wait_for $S 'Key set: COM1 0x20'
tm send-keys -t $S DC
wait_for $S 'Key: +Page Up +\(COM1, key 1\)' 10
tm send-keys -t $S Escape Escape
wait_for $S "$menu"

# ESC R ESC r ESC R resets the machine; Setup, non-volatile, is kept.
tm send-keys -t $S Escape R Escape r Escape R
sleep 0.3
wait_for $S "$menu"
tm send-keys -t $S Enter
wait_for $S 'Key set: COM1 0x20'
tm send-keys -t $S Escape Escape
wait_for $S "$menu"

# The escape menu: Ctrl-] shows its commands, ? the help; b sends a BREAK; r asks
# for a repaint, which clears the screen and draws it again; l without --log says so.
tm send-keys -t $S C-]
wait_for $S '^Ctrl-\]: q quit  b BREAK  r repaint  l log on/off'
tm send-keys -t $S '?'
wait_for $S '^after Ctrl-\]: q quit, b send a BREAK, r repaint'
tm send-keys -t $S C-] b
wait_for $S "^BREAK sent on COM1's line"
tm send-keys -t $S C-] l
wait_for $S '^no log: start with --log FILE'
tm send-keys -t $S C-] r
wait_for $S "$menu"

# Ctrl-] q leaves: exit status 0, raw mode undone.
tm send-keys -t $S C-] q
wait_for $S 'EXITED rc=0'
wait_for $S '^TTY cooked$'
screen_text $S | grep -q 'COM1 is on this terminal; Ctrl-] then q leaves.' || { echo "the screen from before is not back"; exit 1; }
tm kill-session -t $S

# --reset-settings: the key set saved above is back at the default.
boot reset --ports 1 --nvram $nvram --reset-settings
tm send-keys -t reset Enter
wait_for reset 'Key set: COM1 0x50'
leave reset 'Setup put back to the defaults'

# Redirection turned off for COM1 and saved: after the reboot COM1's screen says so
# and how to get it back; --reset-settings does, and the front page is there again.
boot redir --nvram $nvram
tm send-keys -t redir Down Enter
wait_for redir 'Save \]'
tm send-keys -t redir Down Down Down Down Down Down Down Down Down Down Left
wait_for redir '\* Redirection +< off >'
tm send-keys -t redir Up Up Up Up Up Up Up Up Up Up Up Up Enter
wait_for redir 'Saved in Setup'
tm send-keys -t redir Escape
wait_for redir "$menu"
tm send-keys -t redir Down Down Enter
wait_for redir '^ *COM1 shows nothing: redirection is off for COM1 in Setup'
wait_for redir '^ *Ways back: serial-console --reset-settings'
leave redir 'COM1 is on this terminal'
boot redir --nvram $nvram --reset-settings
leave redir 'Setup put back to the defaults'

# --record and --log, across a reboot from the menu: asciinema reads the recording
# (both boots' front pages, and the keys typed), the log holds the front page's text
# under a header line per boot.
boot rec --ports 1 --nvram $nvram --record $work/rec.cast --log $work/log.txt
tm send-keys -t rec Down Down Down Enter
# The log has the second boot's front page once the firmware waits on it.
for _ in $(seq 300); do sed -n '/boot 2,/,$p' "$work/log.txt" | grep -q 'Firmware console' && break; sleep 0.1; done
leave rec 'COM1 is on this terminal'
head -n1 "$work/rec.cast" | grep -q '"version": 2, "width": 100, "height": 30' || { head -n1 "$work/rec.cast"; exit 1; }
grep -qF '"i", "\u001b[B' "$work/rec.cast" || { echo "the recording lacks the keys typed"; exit 1; }
played=$(script -qc "asciinema cat $work/rec.cast" /dev/null)
[ "$(grep -o 'Serial Console Front Page' <<<"$played" | wc -l)" -ge 2 ] ||
  { echo "asciinema cat does not show both boots' front pages"; exit 1; }
[ "$(grep -c '^--- serial-console: boot [12], 20[0-9-]* [0-9:]* UTC ---$' "$work/log.txt")" -eq 2 ] ||
  { cat "$work/log.txt"; echo "the log lacks a header per boot"; exit 1; }
for text in 'Serial Console Front Page' 'Firmware console on 1 serial terminal' 'Up/Down select  Enter open'; do
  [ "$(grep -c "$text" "$work/log.txt")" -eq 2 ] || { cat "$work/log.txt"; echo "the log lacks, per boot: $text"; exit 1; }
done
if grep -q $'\e' "$work/log.txt"; then echo "the log holds control sequences"; exit 1; fi

# A resized terminal gets the screen repainted (the repaint clears the screen first,
# so the recording holds one more clear).
boot resize --ports 1 --nvram $nvram --record $work/resize.cast
clears() { grep -o '\\u001b\[2J' "$work/resize.cast" | wc -l; }
before=$(clears)
tm resize-window -t resize -x 90 -y 28
for _ in $(seq 200); do [ "$(clears)" -gt "$before" ] && break; sleep 0.05; done
[ "$(clears)" -gt "$before" ] || { echo "no repaint after a resize"; exit 1; }
wait_for resize "$menu"
leave resize 'COM1 is on this terminal'

# Ctrl-] z suspends the tool to the shell with the terminal cooked; fg brings it back
# in raw mode with the screen repainted, and keys work again.
tm new-session -d -s job -x 100 -y 30 "bash --norc --noprofile"
tm send-keys -t job "PS1='job\$ '; $tool --ports 1 --nvram $nvram" Enter
wait_for job "$menu"
tm send-keys -t job C-] z
wait_for job '^job\$ ?$'
tm send-keys -t job 'stty -a | grep -qE -- "(^| )-(icanon|echo)( |;|\$)" && echo TTY raw || echo TTY cooked' Enter
wait_for job '^TTY cooked$'
tm send-keys -t job fg Enter
wait_for job 'Each key as the firmware receives it'
tm send-keys -t job Down
wait_for job 'Terminal type, key set, line settings'
leave job '^job\$ ?$'

# A terminal that closes: the tool ends, and the store is left whole.
tm new-session -d -s closing -x 100 -y 30 "$tool --nvram $nvram"
wait_for closing "$menu"
tm kill-session -t closing
for _ in $(seq 100); do pgrep -f -- "^$tool (--ports 1 )?--nvram $nvram" >/dev/null || break; sleep 0.05; done
if pgrep -f -- "^$tool (--ports 1 )?--nvram $nvram" >/dev/null; then echo "the tool outlived its terminal"; exit 1; fi
printf '\x1b[3~' | "$tool" keys >/dev/null
"$tool" spcr --nvram "$nvram" >/dev/null || { echo "the store was damaged"; exit 1; }

# A signal, and a crash of the firmware side: the terminal comes back cooked.
after='echo "EXITED rc=$?"; stty -a | grep -qE -- "(^| )-(icanon|echo)( |;|\$)" && echo TTY raw || echo TTY cooked; sleep 60'
for signal in TERM SEGV; do
  tm new-session -d -s sig$signal -x 100 -y 30 "$tool --nvram $nvram; $after"
  wait_for sig$signal "$menu"
  pkill -$signal -f -- "^$tool (--ports 1 )?--nvram $nvram"
  wait_for sig$signal '^TTY cooked$'
  [ $signal != TERM ] || wait_for sig$signal '^EXITED rc=143$'  # 128 + SIGTERM, as a shell reports it
  [ $signal = TERM ] || wait_for sig$signal 'the firmware side crashed; terminal restored'
  tm kill-session -t sig$signal
done

# A terminal that cuts off part of the firmware's screen: warned about inside the
# console, and once more after it. At 80x24 the front page fits: no warning.
tm new-session -d -s small -x 60 -y 20 "$tool --nvram $nvram; sleep 60"
wait_for small 'Front Page'
wait_for small '^warning: this terminal is 60x20, the firmware'
tm send-keys -t small C-] q
wait_for small 'COM1 is on this terminal'
sleep 0.3
[ "$(screen_text small | grep -c 'warning: this terminal is 60x20')" -eq 1 ] || { screen_text small; exit 1; }
tm new-session -d -s fits -x 80 -y 24 "$tool --nvram $nvram; sleep 60"
wait_for fits "$menu"
# No row to spare: the hint of how to leave is laid over the last row at start.
wait_for fits '^serial-console: Ctrl-\] q leaves'
sleep 0.5
tm send-keys -t fits C-] q
wait_for fits 'COM1 is on this terminal'
if screen_text fits | grep -q 'warning'; then screen_text fits; echo "warned at 80x24"; exit 1; fi
echo "interactive console checks passed"
