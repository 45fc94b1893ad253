#!/usr/bin/env bash
# Runs the benchmarks and prints their table, the goals beside the figures; the same
# table goes to build/bench/figures.md.
#   scripts/bench.sh BENCH_PROGRAM IMAGE
# Wire figures come from the program's virtual-time runs. Driver instructions are
# counted by callgrind inside the measured workload only, summed over the functions
# of the image's own sources (the host platform's services and the UART model are
# firmware and hardware, not driver work); the transmitter wait is excluded by
# toggling collection off inside it.
set -euo pipefail
bench=$1
image=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
output_lines=100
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
# Wall-clock, unlike the rest: what running the PE image on the host costs.
"$bench" trap "$image" 20000 >"$work/trap"
trap_figure() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' "$work/trap"; }
profile "$work/out.all" '*MeasuredOutput*' -- output "$output_lines"
profile "$work/out.work" '*MeasuredOutput*' '*WaitForLineStatus*' -- output "$output_lines"
profile "$work/keys" '*MeasuredKeys*' -- keys "$keys"

characters=$((output_lines * 82))
per() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", a / b }'; }
out_all=$(per "$(image_instructions "$work/out.all")" "$characters")
out_work=$(per "$(image_instructions "$work/out.work")" "$characters")
key_work=$(per "$(image_instructions "$work/keys")" "$keys")

utilisation() { awk -v u="$1" -v w="$2" '$1 == "utilisation" && $2 == u && $3 == w { print $4 "%" }' "$work/wire"; }
wire_bytes() { awk -v n="$1" '$1 == "bytes" && $2 == n { printf "%d (content %d, x%.2f)", $3, $4, $3 / $4 }' "$work/wire"; }

size=$(stat -c %s "$image")
sections=$(objdump -h "$image" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }' |
           while read -r name hex; do printf '%s %d\n' "$name" "$((16#$hex))"; done | paste -sd, - | sed 's/,/, /g')

{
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
  echo "| Driver instructions per ASCII output character, transmitter wait excluded | $out_work | <= 150 |"
  echo "| Driver instructions per ASCII output character, transmitter wait included | $out_all | |"
  echo "| Driver instructions per plain ASCII key | $key_work | <= 500 |"
  echo "| Host platform: one trapped device access of the PE image, ns (wall clock) | $(trap_figure access_ns) | |"
  echo "| Host platform: one host call into the PE image, extra ns (wall clock) | $(trap_figure entry_ns) | |"
  echo "| SerialConsole.efi size, bytes | $size | <= 36864 |"
  echo "| SerialConsole.efi sections (bytes of content) | $sections | |"
} | tee "$(dirname "$bench")/figures.md"
