#!/usr/bin/env bash
# The image-state build check: passes a clean object, names a writable section
# outside imgstate, and fails on anything it cannot read as an object.
# Usage: check_image_state_test.sh CHECK_SCRIPT CXX_COMPILER
set -uo pipefail
check=$1
cc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME STATUS PATTERN -- ARGS...: the check's exit status and a line of its output.
expect() {
  local name=$1 want=$2 pattern=$3
  shift 4
  local out status
  out=$("$check" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL $name: status $status (want $want), output: $out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

echo 'const int table[2] = {1, 2}; int read(int i) { return table[i]; }' > "$work/clean.cpp"
echo 'int counter = 1;' > "$work/writable.cpp"
echo '__attribute__((section("imgstate"))) int counter = 1;' > "$work/state.cpp"
for f in clean writable state; do "$cc" -c -O1 -o "$work/$f.o" "$work/$f.cpp"; done
echo 'not an object' > "$work/text.o"
: > "$work/empty.o"

expect clean_object 0 "no writable data outside imgstate" -- "$work/clean.o"
expect state_section_is_allowed 0 "2 objects" -- "$work/clean.o" "$work/state.o"
expect writable_data_is_named 1 "writable section .data" -- "$work/writable.o"
expect missing_file 2 "cannot read" -- "$work/clean.o" "$work/missing.o"
expect text_file 2 "cannot read" -- "$work/text.o"
expect empty_file 2 "cannot read" -- "$work/empty.o"
expect no_objects 2 "usage" --
[ "$failures" -eq 0 ]
