#!/usr/bin/env bash
# Prints the size of the PE32+ image and fails when it is larger than the budget
# kept in the repository (the first line of the budget file that is a number).
set -euo pipefail
image=$1
budget=$(grep -E '^[0-9]+$' "$2" | head -n 1)
size=$(stat -c %s "$image")
echo "SerialConsole.efi: $size bytes (budget $budget, $((budget - size)) to spare)"
if [ "$size" -gt "$budget" ]; then
  echo "SerialConsole.efi is $((size - budget)) bytes over its budget ($2)" >&2
  exit 1
fi
