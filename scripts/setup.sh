#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, and nothing when it is all there.
# As root it runs apt-get itself; otherwise through sudo, which must not need to ask
# for a password (sudo -n): nothing stops the build for a question.
set -euo pipefail

packages=(cmake ninja-build g++ make clang lld binutils libgtest-dev libgmock-dev libclang-rt-14-dev
  # Real terminal emulators under a virtual X server, for the terminal key captures.
  xvfb xfonts-base xdotool xterm rxvt-unicode stterm pterm screen tmux
  # Firmware file checks and Secure Boot signing.
  uefitool-cli sbsigntool openssl
  # Instruction counts for the benchmarks.
  valgrind
  # The console tool's checks: a terminal program for its pseudo-terminals, terminfo
  # descriptions for the key tables, and iasl for the SPCR table.
  picocom ncurses-bin ncurses-term acpica-tools
  # A terminal emulator library, so tests can render what the far end of a line
  # shows, and asciinema to read the console tool's session recordings back.
  libvterm-dev pkg-config asciinema)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# What to do when this script cannot install them itself.
cannot_install() {
  echo "setup: cannot install the missing packages: $1." >&2
  echo "setup: as root, run: apt-get install ${missing[*]}" >&2
  echo "setup: (or give this user sudo without a password prompt), then run make again." >&2
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || cannot_install "not root and sudo is not installed"
  sudo -n true 2>/dev/null || cannot_install "not root and sudo would ask for a password"
  as_root=(sudo -n)
fi

echo "Installing: ${missing[*]}"
# The settings go to apt-get through env, past sudo, which drops the caller's
# environment: no debconf question and no configuration-file prompt mid-build.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq
     -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)
"${apt[@]}" update
"${apt[@]}" install "${missing[@]}"
