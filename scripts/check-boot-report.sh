#!/usr/bin/env bash
# Runs the boot report (what `make run` shows) and checks that it names both drivers
# with their versions and the three inventory variables as a new boot leaves them.
set -euo pipefail
report=$("$1")
echo "$report"
expect() {
  grep -qF -- "$1" <<<"$report" || { echo "missing from the report: $1"; exit 1; }
}
expect 'driver binding: version 0x10, name "ORV Serial I/O Driver"'
expect 'driver binding: version 0x10, name "ORV Terminal Driver"'
expect 'variable SerialPortsEnabledVar: attributes 0x6, 4 bytes: 00 00 00 00'
expect 'variable SioSerialPortsLocationVar: attributes 0x7, 8 bytes: 00 00 00 00 00 00 00 00'
expect 'variable DebuggerSerialPortsEnabledVar: attributes 0x6, 1 byte: 00'
