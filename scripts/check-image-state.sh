#!/usr/bin/env bash
# Fails when an image object file holds writable data outside the "imgstate" section.
# Every program-wide variable of the image must live there, so that the host platform
# can put the whole image back to its load values before each simulated boot.
set -euo pipefail
status=0
for obj in "$@"; do
  # Section lines: [Nr] Name Type Address Off Size ... Flags
  while read -r name size flags; do
    if [ "$((16#$size))" -ne 0 ] && [[ "$flags" == *W* ]]; then
      echo "$(basename "$obj"): writable section $name (0x$size bytes) outside imgstate"
      status=1
    fi
  done < <(readelf -S -W "$obj" | sed -n 's/^ *\[ *[0-9]*\] //p' |
           awk '$1 != "imgstate" && $1 !~ /^\.data\.rel\.ro/ && $1 != ".eh_frame" {print $1, $5, $7}')
done
[ "$status" -eq 0 ] && echo "image state: $# objects, no writable data outside imgstate"
exit "$status"
