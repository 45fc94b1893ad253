#!/usr/bin/env bash
# `serial-console --dump-spcr` writes the SPCR table the OS would get; iasl from
# acpica-tools must disassemble it as a valid SPCR table with the console's settings
# (COM1 at I/O 0x3F8, IRQ 4, 115200 baud, VT-UTF8) and a checksum that holds. A
# corrupt store is kept as a backup, and spcr says so.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" --nvram "$work/nvram" --dump-spcr "$work/spcr.dat" >"$work/summary"
grep -qF 'Checksum: ' "$work/summary"
grep -qF '(holds)' "$work/summary" || { cat "$work/summary"; echo "the tool says the checksum is wrong"; exit 1; }
(cd "$work" && iasl -d spcr.dat >"$work/iasl.log" 2>&1) || { cat "$work/iasl.log"; exit 1; }
dsl=$work/spcr.dsl
expect() {
  grep -qE -- "$1" "$dsl" || { cat "$dsl"; echo "iasl's disassembly lacks: $1"; exit 1; }
}
expect 'Signature : "SPCR" +\[Serial Port Console Redirection table\]'
expect 'Table Length : 00000050'
expect 'Address : 00000000000003F8'
expect 'IRQ : 04'
expect 'Baud Rate : 07'
expect 'Terminal Type : 02'
# iasl reports a wrong checksum in its listing.
if grep -qi 'incorrect checksum\|checksum.*invalid' "$dsl" "$work/iasl.log"; then
  echo "iasl finds the checksum wrong"; exit 1
fi
echo "not a store" >"$work/corrupt"
"$tool" --host-build spcr --nvram "$work/corrupt" >/dev/null 2>"$work/err"
grep -qF "$work/corrupt is not a saved variable store: kept it as $work/corrupt.corrupt" "$work/err" ||
  { cat "$work/err"; echo "spcr says nothing of the corrupt store"; exit 1; }
echo "iasl decodes the SPCR table"
