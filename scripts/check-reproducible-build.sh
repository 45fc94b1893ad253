#!/usr/bin/env bash
# Two copies of the sources, in folders of different depth, each built as `make`
# builds the image: SerialConsole.efi, its firmware file and its volume must come
# out byte for byte the same, with a time stamp of 0 in the PE header and no path of
# either build in the image, the firmware file or the linker's map. Beside them, an
# options build configured as a platform engineer would (cmake -S . -B DIR
# -DCMAKE_TOOLCHAIN_FILE=cmake/uefi-x86_64.cmake -DOPTION=1, in the source tree)
# must write only inside DIR: the sources and the shipped build/SerialConsole.*
# stay untouched. Of build/ only the files at its top are looked at: the build
# folders under it belong to builds and tests that may run at the same time. The three builds run at once; each takes about a second.
#   check-reproducible-build.sh SOURCE_DIR firmware-file
set -euo pipefail
source=$(cd "$1" && pwd)
firmware_file=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A clean copy of the sources: everything but the build folders and git's data.
clone() {  # dir
  mkdir -p "$1"
  tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
}

# As the Makefile's image build does it, in the clone's own build folder.
build_image() {  # clone
  (cd "$1" && cmake -S . -B out -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$1/cmake/uefi-x86_64.cmake" &&
    cmake --build out -j 2 &&
    "$firmware_file" --image out/SerialConsole.efi --ffs out/SerialConsole.ffs --fv out/SerialConsole.fv) \
    >"$1.log" 2>&1
}

one=$work/one
two=$work/a/much/longer/folder/two
clone "$one"
clone "$two"

# What the options build must leave alone.
marker=$work/before-options-build
touch "$marker"
shipped_sums() { (cd "$source/build" 2>/dev/null && md5sum SerialConsole.* 2>/dev/null) || true; }
shipped_before=$(shipped_sums)
options=$work/options
(cd "$source" && cmake -S . -B "$options" -DCMAKE_TOOLCHAIN_FILE=cmake/uefi-x86_64.cmake -DPCI_SERIAL_PORT_SUPPORT=1 &&
  cmake --build "$options" -j 2) >"$options.log" 2>&1 &
options_build=$!

build_image "$one" & build_one=$!
build_image "$two" & build_two=$!
built=true
for job in $build_one $build_two; do wait "$job" || built=false; done
if ! $built; then
  fail "the image did not build from a clean copy of the sources"
  cat "$one.log" "$two.log"
fi

if wait "$options_build"; then
  [ -f "$options/SerialConsole.efi" ] || fail "the options build left no $options/SerialConsole.efi"
  written=$( (find "$source" -path "$source/build" -prune -o -newer "$marker" -print
    find "$source/build" -maxdepth 1 ! -type d -newer "$marker" -print 2>/dev/null) || true)
  [ -z "$written" ] || fail "the options build wrote outside its own folder: $written"
  [ "$(shipped_sums)" = "$shipped_before" ] || fail "the options build changed the shipped build/SerialConsole.*"
else
  fail "the options build did not build"
  cat "$options.log"
fi

if $built; then
  for name in SerialConsole.efi SerialConsole.ffs SerialConsole.fv; do
    cmp -s "$one/out/$name" "$two/out/$name" || fail "$name differs between the two builds"
  done
  # The map names functions of anonymous namespaces by a hash the compiler takes of
  # each source file's path; apart from those it must be the same.
  masked_map() { sed -E 's/\?A0x[0-9A-F]+@/?A0x@/g' "$1/out/SerialConsole.map"; }
  [ "$(masked_map "$one")" = "$(masked_map "$two")" ] || fail "the maps differ beyond anonymous-namespace names"
  grep -q "Timestamp is 00000000" "$one/out/SerialConsole.map" || fail "the map gives a link time"

  image=$one/out/SerialConsole.efi
  pe=$(od -An -tu4 -j 60 -N4 "$image" | tr -d ' ')
  stamp=$(od -An -tu4 -j $((pe + 8)) -N4 "$image" | tr -d ' ')
  [ "$stamp" = 0 ] || fail "the PE header's TimeDateStamp is $stamp, not 0"
  for file in "$image" "$one/out/SerialConsole.ffs" "$one/out/SerialConsole.map"; do
    for path in "$one" "$source" "$work"; do
      ! grep -qaF -- "$path" "$file" || fail "$(basename "$file") holds the path $path"
    done
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "two builds in different folders give the same image, firmware file and volume; an options build writes only in its folder"
