#!/usr/bin/env bash
# Opens the firmware volume with UEFIExtract, the parser firmware engineers use, and
# checks that it finds the driver file by its GUID with its dependency expression,
# name, version and an intact PE image; then that a file made with build-time
# options names them in its version, that a malformed option is refused, and that
# copies with a damaged checksum are reported as damaged. The options the build was
# configured with follow the tool (none for the shipped build, whose version is "1.0").
#   check-firmware-volume.sh SerialConsole.fv SerialConsole.ffs SerialConsole.efi firmware-file [NAME=VALUE...]
set -euo pipefail
volume=$1 ffs=$2 image=$3 firmware_file=$4
shift 4
file_guid=9BEF661C-2211-4C97-A75B-9BA6FE6C416B
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_in() {  # file text
  grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks: $2"
}
expect_line() {  # file line
  grep -qxF -- "$2" "$1" || fail "$(basename "$1") has no line \"$2\": $(grep -F "${2%%:*}" "$1" || true)"
}
# "1.0" and the options named after it, as the version section must say.
version_of() {
  local text=1.0 option
  for option in "$@"; do text+=" $option"; done
  echo "$text"
}

# Dumps the driver file from a volume: info (one file per tree item) and raw parts.
extract() {  # volume outdir mode type
  UEFIExtract "$1" "$file_guid" -o "$2" -m "$3" -t "$4" >"$2.log" 2>&1 ||
    { fail "UEFIExtract did not find file $file_guid in $(basename "$1")"; cat "$2.log"; return 1; }
}

# The volume as built.
cp "$volume" "$work/good.fv"
if extract "$work/good.fv" "$work/info" info FF; then
  # UEFIExtract numbers the items of the file in order: the file, then its sections.
  expect_in "$work/info/info.txt" "Subtype: DXE driver"
  expect_in "$work/info/info.txt" "Text: SerialConsole"
  expect_in "$work/info/info.txt" "Header checksum: "
  grep -q "checksum: .*invalid" "$work/info/info.txt" && fail "a checksum of the built file is invalid"
  expect_in "$work/info/info_1.txt" "Subtype: DXE dependency"
  for line in "PUSH 1E5668E2-8481-11D4-BCF1-0080C73C8881" "PUSH 6441F818-6362-4E44-B570-7DBA31DD2453" AND END; do
    expect_in "$work/info/info_1.txt" "$line"
  done
  expect_in "$work/info/info_2.txt" "Subtype: PE32 image"
  expect_in "$work/info/info_2.txt" "Machine type: x86-64"
  expect_in "$work/info/info_2.txt" "Subsystem: 000Bh"
  expect_in "$work/info/info_3.txt" "Text: SerialConsole"
  expect_line "$work/info/info_4.txt" "Version string: $(version_of "$@")"
  grep -q "invalid" "$work/info.log" && { fail "UEFIExtract reports a fault in the built volume"; cat "$work/info.log"; }
fi
if extract "$work/good.fv" "$work/pe" body 10; then
  cmp -s "$work/pe/body.bin" "$image" || fail "the PE32 section does not hold $image byte for byte"
fi
if extract "$work/good.fv" "$work/file" file FF; then
  cmp -s "$work/file/file.ffs" "$ffs" || fail "$(basename "$ffs") is not the file the volume holds"
fi

# A build with options: the version names each, in the order given.
with_options=(PCI_SERIAL_PORT_SUPPORT=1 SPCR_PCI_DEVICE=28)
"$firmware_file" --image "$image" --ffs "$work/options.ffs" --fv "$work/options.fv" \
  --build-option "${with_options[0]}" --build-option "${with_options[1]}"
if extract "$work/options.fv" "$work/options" info FF; then
  expect_line "$work/options/info_4.txt" "Version string: $(version_of "${with_options[@]}")"
fi
status=0
"$firmware_file" --image "$image" --ffs "$work/bad.ffs" --fv "$work/bad.fv" --build-option "PCI SERIAL=1" \
  >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "a malformed --build-option gave exit status $status, not 2"

# Damaged copies: a flipped checksum byte, and what UEFIExtract must say about it.
while IFS='|' read -r name offset message; do
  copy="$work/$name.fv"
  cp "$volume" "$copy"
  byte=$(od -An -tu1 -j "$offset" -N1 "$copy" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 0xFF)))" | dd of="$copy" bs=1 seek="$offset" conv=notrunc status=none
  UEFIExtract "$copy" report >"$work/$name.log" 2>&1 || true
  grep -qF -- "$message" "$work/$name.log" ||
    { fail "$name: UEFIExtract did not report \"$message\""; cat "$work/$name.log"; }
done <<'CASES'
file-header-checksum|88|invalid header checksum
file-data-checksum|89|invalid data checksum
volume-header-checksum|50|volume header checksum is invalid
CASES

[ "$failures" -eq 0 ] || exit 1
echo "UEFIExtract finds file $file_guid with its sections and reports each damaged copy"
