#!/usr/bin/env bash
# The image build compiles a source again when a header it includes changes. A small
# project is built with the image's toolchain file (one source including one
# header); once the header is edited, ninja must want to compile the source again.
# Without the header dependencies an edited struct leaves objects compiled against
# its old layout, which the image's link-time optimisation then joins with objects
# compiled against the new one.
#   check-image-header-deps.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
cat >"$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(HeaderDependencies LANGUAGES CXX)
add_library(probe OBJECT probe.cpp)
CMAKE
echo 'struct ROW { int First; };' >"$work/src/row.h"
printf '#include "row.h"\nint First(const ROW* Row) { return Row->First; }\n' >"$work/src/probe.cpp"

if ! cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source/cmake/uefi-x86_64.cmake" \
       >"$work/log" 2>&1 || ! cmake --build "$work/build" >>"$work/log" 2>&1; then
  echo "FAIL: the probe project did not build with the image's toolchain"
  cat "$work/log"
  exit 1
fi

echo 'struct ROW { void* Before; int First; };' >"$work/src/row.h"
# Later than the object whatever the file system's timestamp resolution.
touch -d '+2 seconds' "$work/src/row.h"
if ! ninja -C "$work/build" -n | grep -q 'probe\.cpp'; then
  echo "FAIL: an edited header leaves the image's objects that include it as they are"
  ninja -C "$work/build" -t deps
  exit 1
fi
echo "ok: an edited header makes the image's objects that include it compile again"
