#!/usr/bin/env bash
# Configures the project with build-time options, as `cmake -D...` and
# `make OPTIONS=...` do: a bad value must stop the configure step with a message
# that names the option, good values must reach the image's compile line and the
# firmware file's version (the options that differ from the shipped build), and a
# configure without options must put every option back to its default (0, but 1 for
# REMOTE_RESET_SEQUENCE).
#   check-build-options.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

configure() {  # build_dir args...
  local dir=$1
  shift
  cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source/cmake/uefi-x86_64.cmake" "$@" \
    >"$dir.log" 2>&1
}

# Bad values: what is given, and what the message must say. Each configure runs in
# a directory of its own, so they all run at once; their results are read in order.
cases=()
while IFS='|' read -r given message; do
  cases+=("$given|$message")
done <<'CASES'
-DIMAGE_OPTIONS=PCI_SERIAL_PORT_SUPPORT=2|Build option PCI_SERIAL_PORT_SUPPORT: 2 is out of range; allowed are 0 to 1
-DIMAGE_OPTIONS=SERIAL_DTR_PROBE=1 SPCR_PCI_FUNCTION=8|Build option SPCR_PCI_FUNCTION: 8 is out of range; allowed are 0 to 7
-DIMAGE_OPTIONS=SPCR_ACCESS_SIZE=word|Build option SPCR_ACCESS_SIZE: "word" is not a number
-DIMAGE_OPTIONS=PCI_SERIAL=1|Build option PCI_SERIAL does not exist
-DIMAGE_OPTIONS=SPCR_PARITY|Build options: "SPCR_PARITY" is not NAME=VALUE
-DSPCR_PCI_DEVICE=0x20|Build option SPCR_PCI_DEVICE: 0x20 is out of range; allowed are 0 to 31
-DFLUSH_INPUT_ON_READY_TO_BOOT=-1|Build option FLUSH_INPUT_ON_READY_TO_BOOT: "-1" is not a number
-DIMAGE_OPTIONS=REMOTE_RESET_SEQUENCE=2|Build option REMOTE_RESET_SEQUENCE: 2 is out of range; allowed are 0 to 1
CASES
for n in "${!cases[@]}"; do
  (if configure "$work/bad$n" "${cases[$n]%%|*}"; then echo 0; else echo 1; fi >"$work/bad$n.failed") &
done

# Good values reach the image's compile line, in decimal; the rest stay 0. One
# directory configured three times, meanwhile.
good=$work/good
compiled() { grep -o "IMAGE_OPTION_$1=[0-9]*" "$good/build.ninja" | sort -u; }
expect_compiled() {  # name value
  [ "$(compiled "$1")" = "IMAGE_OPTION_$1=$2" ] || fail "the image is not compiled with $1=$2: $(compiled "$1")"
}
if configure "$good" "-DIMAGE_OPTIONS=PCI_SERIAL_PORT_SUPPORT=1 SPCR_PCI_DEVICE=0x1F REMOTE_RESET_SEQUENCE=0"; then
  expect_compiled PCI_SERIAL_PORT_SUPPORT 1
  expect_compiled SPCR_PCI_DEVICE 31
  expect_compiled REMOTE_RESET_SEQUENCE 0
  expect_compiled SERIAL_DTR_PROBE 0
else
  fail "good options did not configure"
  cat "$good.log"
fi
# The cmake form keeps its value in the cache; make's form names all there are.
if configure "$good" -DSERIAL_DTR_PROBE=1; then
  expect_compiled PCI_SERIAL_PORT_SUPPORT 1
  expect_compiled SERIAL_DTR_PROBE 1
  expect_compiled REMOTE_RESET_SEQUENCE 0
fi
if configure "$good" -DIMAGE_OPTIONS=; then
  for name in PCI_SERIAL_PORT_SUPPORT SERIAL_DTR_PROBE SPCR_PCI_DEVICE; do expect_compiled $name 0; done
  expect_compiled REMOTE_RESET_SEQUENCE 1
fi
# A fresh configure gives the defaults too.
fresh=$work/fresh
if configure "$fresh"; then
  good=$fresh expect_compiled REMOTE_RESET_SEQUENCE 1
  good=$fresh expect_compiled SERIAL_DTR_PROBE 0
else
  fail "no options did not configure"
fi

# The host configuration makes the firmware file: its version names the options
# that differ from the shipped build, in decimal, and none in the shipped build.
host=$work/host
named() { grep -o -- "--build-option [^ ]*" "$host/build.ninja" | tr '\n' ' '; }
if cmake -S "$source" -B "$host" -G Ninja \
    "-DIMAGE_OPTIONS=SPCR_PCI_DEVICE=0x1C PCI_SERIAL_PORT_SUPPORT=1 REMOTE_RESET_SEQUENCE=0" >"$host.log" 2>&1; then
  [ "$(named)" = "--build-option PCI_SERIAL_PORT_SUPPORT=1 --build-option REMOTE_RESET_SEQUENCE=0 --build-option SPCR_PCI_DEVICE=28 " ] ||
    fail "the firmware file's version does not name the options: $(named)"
  cmake -S "$source" -B "$host" -G Ninja -DIMAGE_OPTIONS= >"$host.log" 2>&1
  [ -z "$(named)" ] || fail "the shipped build's firmware file names options: $(named)"
else
  fail "the host build did not configure with options"
  cat "$host.log"
fi

wait
for n in "${!cases[@]}"; do
  given=${cases[$n]%%|*}
  message=${cases[$n]#*|}
  if [ "$(cat "$work/bad$n.failed")" != 1 ]; then
    fail "$given: the configure step went through"
  elif ! tr -s ' \n' ' ' <"$work/bad$n.log" | grep -qF -- "$message"; then
    fail "$given: no message \"$message\""
    cat "$work/bad$n.log"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "bad build options stop the configure step; good ones reach the image"
