#!/usr/bin/env bash
# `serial-console --dump-spcr` writes the SPCR table the OS would get; iasl from
# acpica-tools must disassemble it as a valid SPCR table with the console's settings
# (COM1 at I/O 0x3F8, IRQ 4, 115200 baud, VT-UTF8) and a checksum that holds, with the
# Super I/O ports published through the logical-device protocol, the PI Super I/O
# protocol or both. A corrupt store is kept as a backup, and spcr says so.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The table as `spcr` writes it with the Super I/O ports published as --sio says
# (none: the tool's default), read back by iasl.
check_table() {
  local name=$1
  shift
  local dat=$work/$name.dat dsl=$work/$name.dsl
  "$tool" "$@" --nvram "$work/nvram-$name" --dump-spcr "$dat" >"$work/summary"
  grep -qF 'Checksum: ' "$work/summary"
  grep -qF '(holds)' "$work/summary" || { cat "$work/summary"; echo "$name: the tool says the checksum is wrong"; exit 1; }
  (cd "$work" && iasl -d "$name.dat" >"$work/iasl.log" 2>&1) || { cat "$work/iasl.log"; exit 1; }
  expect() {
    grep -qE -- "$1" "$dsl" || { cat "$dsl"; echo "$name: iasl's disassembly lacks: $1"; exit 1; }
  }
  expect 'Signature : "SPCR" +\[Serial Port Console Redirection table\]'
  expect 'Table Length : 00000050'
  expect 'Address : 00000000000003F8'
  expect 'IRQ : 04'
  expect 'Baud Rate : 07'
  expect 'Terminal Type : 02'
  # iasl reports a wrong checksum in its listing.
  if grep -qi 'incorrect checksum\|checksum.*invalid' "$dsl" "$work/iasl.log"; then
    echo "$name: iasl finds the checksum wrong"; exit 1
  fi
}
check_table spcr
check_table spcr-pi spcr --sio pi
check_table spcr-both spcr --sio both
echo "not a store" >"$work/corrupt"
"$tool" --host-build spcr --nvram "$work/corrupt" >/dev/null 2>"$work/err"
grep -qF "$work/corrupt is not a saved variable store: kept it as $work/corrupt.corrupt" "$work/err" ||
  { cat "$work/err"; echo "spcr says nothing of the corrupt store"; exit 1; }
echo "iasl decodes the SPCR table"
