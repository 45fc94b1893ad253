#!/usr/bin/env bash
# Prints the size of the PE32+ image and fails when it is larger than the budget
# kept in the repository (the first line of the budget file that is a number).
# With --no-budget in place of the file (a build with options) it only prints it.
set -euo pipefail
image=$1
size=$(stat -c %s "$image")
if [ "$2" = --no-budget ]; then
  echo "SerialConsole.efi: $size bytes (built with options; the budget holds for the shipped build)"
  exit 0
fi
budget=$(grep -E '^[0-9]+$' "$2" | head -n 1)
echo "SerialConsole.efi: $size bytes (budget $budget, $((budget - size)) to spare)"
if [ "$size" -gt "$budget" ]; then
  echo "SerialConsole.efi is $((size - budget)) bytes over its budget ($2)" >&2
  exit 1
fi
