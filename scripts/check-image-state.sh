#!/usr/bin/env bash
# Fails when an image object file holds writable data outside the "imgstate" section.
# Every program-wide variable of the image must live there, so that the host platform
# can put the whole image back to its load values before each simulated boot.
# A file it cannot read as an object (missing, not ELF, no section table) fails the
# check too: a check that cannot look must not pass.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $(basename "$0") OBJECT..." >&2
  exit 2
fi
status=0
# Two programs per object (readelf, awk): the build hands over a hundred of them.
for obj in "$@"; do
  if ! sections=$(readelf -S -W "$obj" 2>&1) || [[ "$sections" != *$'\n'"Section Headers:"* ]]; then
    echo "$obj: cannot read its sections: ${sections:-no output}" >&2
    exit 2
  fi
  # Section lines: [Nr] Name Type Address Off Size ... Flags
  while read -r name size flags; do
    if [ "$((16#$size))" -ne 0 ] && [[ "$flags" == *W* ]]; then
      echo "$(basename "$obj"): writable section $name (0x$size bytes) outside imgstate"
      status=1
    fi
  done < <(awk 'sub(/^ *\[ *[0-9]*\] /, "") && $1 != "imgstate" && $1 !~ /^\.data\.rel\.ro/ && $1 != ".eh_frame" {
                  print $1, $5, $7 }' <<<"$sections")
done
[ "$status" -eq 0 ] && echo "image state: $# objects, no writable data outside imgstate"
exit "$status"
