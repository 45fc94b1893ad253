#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, and nothing when it is all there.
set -euo pipefail

packages=(cmake ninja-build g++ make clang lld binutils libgtest-dev libgmock-dev
  # the console tool's tests: a terminal multiplexer and terminal programs to drive
  # it, terminfo descriptions for the key tables, and iasl for the SPCR table
  tmux picocom screen ncurses-bin ncurses-term acpica-tools)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
