#!/usr/bin/env bash
# Runs the benchmarks and prints their table, the goals beside the figures; the same
# table goes to build/bench/figures.md.
#   scripts/bench.sh BENCH_PROGRAM IMAGE [CONSOLE_TOOL]
# Wire figures come from the program's virtual-time runs. Driver instructions are
# counted by callgrind inside the measured workload only, summed over the functions
# of the image's own sources (the host platform's services and the UART model are
# firmware and hardware, not driver work); the transmitter wait is excluded by
# toggling collection off inside it.
set -euo pipefail
bench=$1
image=$2
tool=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
output_lines=100
repaints=5
keys=200

# Instructions of the image's own code in a callgrind profile.
image_instructions() {
  callgrind_annotate --inclusive=no --threshold=100 "$1" 2>/dev/null |
    awk -v root="$root/" '
      # Lines read: "  12,345 (  1.23%)  file:function [binary]".
      $2 ~ /^\(/ {
        spec = $0; sub(/^[^)]*\)[ \t]*/, "", spec)
        file = spec; sub(/:.*/, "", file); sub("^" root, "", file)
        if (file ~ /^(core|serial|terminal|acpi|image)\//) { gsub(/,/, "", $1); sum += $1 }
      }
      END { print sum + 0 }'
}

profile() {  # OUT TOGGLES... -- ARGS...
  local out=$1; shift
  local toggles=()
  while [ "$1" != "--" ]; do toggles+=("--toggle-collect=$1"); shift; done
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no "${toggles[@]}" \
    "$bench" "$@" >/dev/null 2>&1
}

"$bench" wire >"$work/wire"
# The program built on the image with SKIP_UNCHANGED_OUTPUT=1, beside it.
if [ -x "$bench-options" ]; then "$bench-options" wire >"$work/wire.options"; else : >"$work/wire.options"; fi
# When and on what the figures were taken: the wall-clock rows vary with the load.
taken="\`make bench\` on $(date -u +%Y-%m-%d), at commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown), load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
"$bench" line >"$work/line"
# Wall-clock, unlike the rest: what running the PE image on the host costs, and the
# console tool's output rate with it.
"$bench" trap "$image" 20000 >"$work/trap"
if [ -n "$tool" ]; then
  "$bench" console-rate "$tool" 3 --image "$image" >"$work/console" || echo "console-rate failed" >"$work/console"
fi
trap_figure() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' "$work/trap"; }
# A toggle flips collection whether or not the other one is in force, so the waits
# of what runs before the measured function (the console's start, a page drawn for
# a repaint) are collected too: each workload is also profiled with a count of 0,
# and the figure is the difference.
measured() {  # NAME TOGGLES... -- ARGS... COUNT
  local name=$1; shift
  local args=("$@")
  local count=${args[-1]}
  profile "$work/$name" "${args[@]}"
  args[-1]=0
  profile "$work/$name.none" "${args[@]}"
  echo $(( $(image_instructions "$work/$name") - $(image_instructions "$work/$name.none") ))
}
per() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", a / b }'; }
# Characters per line of each shape: 80 or 40 and CR LF.
shape_characters() { case $1 in 40) echo $((output_lines * 42)) ;; *) echo $((output_lines * 82)) ;; esac; }

out_all=$(per "$(measured out.all '*MeasuredOutput*' -- output 80 "$output_lines")" "$(shape_characters 80)")
for shape in 80 40 1; do
  declare "out_$shape=$(per "$(measured "out.$shape" '*MeasuredOutput*' '*WaitForLineStatus*' -- output "$shape" "$output_lines")" "$(shape_characters $shape)")"
done
repaint_work=$(per "$(measured repaint '*MeasuredRepaint*' '*WaitForLineStatus*' -- repaint "$repaints")" "$repaints")
key_work=$(per "$(measured keys '*MeasuredKeys*' -- keys "$keys")" "$keys")

utilisation() { awk -v u="$1" -v w="$2" '$1 == "utilisation" && $2 == u && $3 == w { print $4 "%" }' "$work/wire"; }
wire_bytes() {  # NAME [FILE]
  awk -v n="$1" '$1 == "bytes" && $2 == n { printf "%d (content %d, x%.2f)", $3, $4, $3 / $4 }' "${2:-$work/wire}"
}
# A repaint's bytes against its page's content, and its seconds on the line.
repaint_bytes() {
  awk -v n="$1" '$1 == "repaint" && $2 == n && $3 == 115200 { printf "%d (content %d, x%.2f)", $4, $5, $4 / $5 }' "$work/wire"
}
repaint_seconds() { awk -v n="$1" -v b="$2" '$1 == "repaint" && $2 == n && $3 == b { print $6 }' "$work/wire"; }

# LSR reads per byte and the line's busy share of one long write.
long_write() { awk -v u="$1" -v f="$2" '$1 == "long-write" && $2 == u { print (f == 1 ? $3 : $4 "%") }' "$work/line"; }
# A 64-byte write at a rate: us per byte from the call to the last stop bit, in
# character times, and whether every byte arrived with EFI_SUCCESS.
rate_figure() {
  awk -v u="$1" -v b="$2" '$1 == "rate" && $2 == u && $3 == b { printf "%s us (%s char times)%s", $4, $5, ($6 == "yes" ? "" : ", BYTES LOST") }' "$work/line"
}
# The rates the program wrote rows for, in its order.
line_rates() { awk '$1 == "rate" && !seen[$3]++ { print $3 }' "$work/line"; }
console_rate() {
  awk '$1 == "console-rate" { printf "%d B/s, %.2f of the line; %d bytes after a pause", $9, $9 / 11520, $7 }
       $1 != "console-rate" { print "not measured" }' "$work/console" 2>/dev/null || echo "not measured"
}

size=$(stat -c %s "$image")
sections=$(objdump -h "$image" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }' |
           while read -r name hex; do printf '%s %d\n' "$name" "$((16#$hex))"; done | paste -sd, - | sed 's/,/, /g')

{
  echo "$taken:"
  echo
  echo "| Figure | Measured | Goal |"
  echo "|---|---|---|"
  for u in 16550A 16450; do
    for w in 0 0.5 2; do
      goal=""
      [ "$u" = 16550A ] && [ "$w" = 0.5 ] && goal="above 95.8% (one byte per wait)"
      [ "$u" = 16550A ] && [ "$w" = 2 ] && goal="above 80.4% (one byte per wait)"
      echo "| Wire utilisation, bulk output, $u, $w ms caller work per 82-byte line | $(utilisation $u $w) | $goal |"
    done
  done
  echo "| Bytes on the wire per full page (80 x 25) | $(wire_bytes page) | |"
  echo "| Bytes on the wire per page, colour change every 10 characters | $(wire_bytes coloured-page) | |"
  echo "| Bytes on the wire per menu redraw | $(wire_bytes menu) | |"
  echo "| Bytes on the wire per menu redraw over itself, highlight moved one row | $(wire_bytes menu-highlight-moved) | |"
  echo "| The same with SKIP_UNCHANGED_OUTPUT=1 | $(wire_bytes menu-highlight-moved "$work/wire.options") | |"
  for page in page coloured-page three-colour-page; do
    goal=""
    [ "$page" = three-colour-page ] && goal="<= x1.30"
    echo "| Ctrl-R repaint of a $page, bytes | $(repaint_bytes $page) | $goal |"
    goal=""
    [ "$page" = three-colour-page ] && goal="<= 0.25"
    echo "| Ctrl-R repaint of a $page, seconds at 115200 / 19200 baud | $(repaint_seconds $page 115200) / $(repaint_seconds $page 19200) | $goal |"
  done
  echo "| Driver instructions per Ctrl-R repaint of the three-colour page, transmitter wait excluded | $repaint_work | |"
  echo "| Driver instructions per ASCII output character, transmitter wait excluded, 80-column lines | $out_80 | <= 90 |"
  echo "| Driver instructions per ASCII output character, transmitter wait excluded, 40-column lines | $out_40 | <= 110 |"
  echo "| Driver instructions per ASCII output character, transmitter wait excluded, one character per call | $out_1 | <= 250 |"
  echo "| Driver instructions per ASCII output character, transmitter wait included, 80-column lines | $out_all | about 150 |"
  echo "| Driver instructions per plain ASCII key | $key_work | <= 500 |"
  echo "| LSR reads per byte, one 4096-byte Write at 115200, 16550A / 16450 | $(long_write 16550A 1) / $(long_write 16450 1) | <= 2 |"
  echo "| Line busy from first to last byte, the same write, 16550A / 16450 | $(long_write 16550A 2) / $(long_write 16450 2) | >= 99% |"
  for baud in $(line_rates); do
    echo "| 64-byte Write at $baud baud, per byte from the call to the last stop bit, 16550A / 16450 | $(rate_figure 16550A $baud) / $(rate_figure 16450 $baud) | every byte arrives |"
  done
  echo "| Console tool (shipped image, two ports), Ctrl-R repaint on COM1's pty, 115200 baud (wall clock) | $(console_rate) | >= 0.95 of the line |"
  echo "| Host platform: one trapped device access of the PE image, ns (wall clock) | $(trap_figure access_ns) | |"
  echo "| Host platform: one host call into the PE image, extra ns (wall clock) | $(trap_figure entry_ns) | |"
  echo "| SerialConsole.efi size, bytes | $size | <= 30720 (28672 if reached) |"
  echo "| SerialConsole.efi sections (bytes of content) | $sections | |"
} | tee "$(dirname "$bench")/figures.md"
