#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, and nothing when it is all there.
set -euo pipefail

packages=(cmake ninja-build g++ make clang lld binutils libgtest-dev libgmock-dev libclang-rt-14-dev
  # Real terminal emulators under a virtual X server, for the terminal key captures.
  xvfb xfonts-base xdotool xterm rxvt-unicode stterm pterm screen tmux)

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
