#!/usr/bin/env bash
# Runs the boot report (what `make run` shows) and checks that it says which file it
# booted and names both drivers with their versions and the three inventory
# variables as a new boot leaves them: for the shipped PE32+ image (the default) and
# for the host build, which must agree. Also checks the command line: a malformed
# image is refused with a message, a bad option ends with status 2.
set -euo pipefail
tool=$1
report=$("$tool")
echo "$report"
expect() {
  grep -qF -- "$1" <<<"$report" || { echo "missing from the report: $1"; exit 1; }
}
expect 'booted: '
grep -q '^booted: .*SerialConsole\.efi (PE32+ image' <<<"$report" || { echo "the report does not name the PE file it booted"; exit 1; }
# Each name as both component-name protocols give it.
expect 'driver binding: version 0x10, name "ORV Serial I/O Driver" (component name and component name 2)'
expect 'driver binding: version 0x10, name "ORV Terminal Driver" (component name and component name 2)'
expect 'variable SerialPortsEnabledVar: attributes 0x6, 4 bytes: 00 00 00 00'
expect 'variable SioSerialPortsLocationVar: attributes 0x7, 8 bytes: 00 00 00 00 00 00 00 00'
expect 'variable DebuggerSerialPortsEnabledVar: attributes 0x6, 1 byte: 00'

# The host build registers the same drivers and variables.
host_report=$("$tool" --host-build)
grep -qF 'booted: host build' <<<"$host_report" || { echo "--host-build does not say what it booted"; exit 1; }
diff <(grep -v '^booted: ' <<<"$report") <(grep -v '^booted: ' <<<"$host_report") ||
  { echo "the PE image and the host build report differently"; exit 1; }

# A file that is no image is refused with a message and a failure status.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'not an image' >"$scratch/bad.efi"
if "$tool" --image "$scratch/bad.efi" >"$scratch/out" 2>&1; then
  echo "a malformed image was booted"; exit 1
fi
grep -qF 'image refused' "$scratch/out" || { echo "no refusal message for a malformed image"; cat "$scratch/out"; exit 1; }

# A bad option ends with status 2 and the usage.
status=0
"$tool" --no-such-option >/dev/null 2>"$scratch/err" || status=$?
[ "$status" -eq 2 ] || { echo "a bad option ended with status $status, not 2"; exit 1; }
grep -qF 'usage:' "$scratch/err" || { echo "a bad option does not show the usage"; exit 1; }
