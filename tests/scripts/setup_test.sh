#!/usr/bin/env bash
# The set-up script as root, as a user with sudo, as a user whose sudo would ask for
# a password and as a user without sudo, on a machine with packages missing. Every
# command it runs (dpkg-query, id, sudo, apt-get) is a stand-in on a PATH of its own,
# so nothing is installed and the machine's own sudo and apt-get are never reached.
# Usage: setup_test.sh SETUP_SCRIPT
set -uo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# make_bin DIR INSTALLED UID SUDO: SUDO is none, nopasswd or password.
make_bin() {
  local bin=$1 installed=$2 uid=$3 sudo=$4
  mkdir -p "$bin"
  for tool in bash env grep cat true; do ln -s "$(type -P "$tool")" "$bin/$tool"; done
  cat > "$bin/dpkg-query" <<DPKG
#!$(type -P bash)
[ "$installed" = all ] && printf 'install ok installed'
exit 0
DPKG
  printf '#!%s\necho %s\n' "$(type -P bash)" "$uid" > "$bin/id"
  # apt-get notes what it was asked and what DEBIAN_FRONTEND it was given.
  cat > "$bin/apt-get" <<'APT'
#!/usr/bin/env bash
echo "apt-get frontend=${DEBIAN_FRONTEND:-unset} $*" >> "$LOG"
APT
  if [ "$sudo" != none ]; then
    # sudo drops the caller's environment, as the real one does by default; one
    # that needs a password asks for it unless told -n, and the prompt is noted.
    cat > "$bin/sudo" <<SUDO
#!/usr/bin/env bash
asks=1
if [ "\${1:-}" = -n ]; then asks=0; shift; fi
if [ "$sudo" = password ]; then
  [ "\$asks" = 1 ] && echo "sudo: password prompt" >> "\$LOG"
  echo "sudo: a password is required" >&2
  exit 1
fi
exec env -u DEBIAN_FRONTEND "\$@"
SUDO
  fi
  chmod +x "$bin"/*
}

# run NAME INSTALLED UID SUDO: runs the script; sets status, out, log.
run() {
  local case_dir="$work/$1"
  make_bin "$case_dir/bin" "$2" "$3" "$4"
  : > "$case_dir/log"
  out=$(env -i PATH="$case_dir/bin" LOG="$case_dir/log" DEBIAN_FRONTEND=noninteractive \
        "$(type -P bash)" "$setup" 2>&1 </dev/null)
  status=$?
  log=$(cat "$case_dir/log")
}

check_installed() {
  local name=$1
  [ "$status" -eq 0 ] || fail "$name: status $status: $out"
  grep -qE "^apt-get frontend=noninteractive .*\bupdate\b" <<<"$log" || fail "$name: no update: $log"
  grep -qE "^apt-get frontend=noninteractive .*\binstall\b.* cmake .*libgmock-dev" <<<"$log" ||
    fail "$name: no install: $log"
  ! grep -q "password prompt" <<<"$log" || fail "$name: sudo asked for a password"
}

check_refused() {
  local name=$1 reason=$2
  [ "$status" -eq 1 ] || fail "$name: status $status (want 1)"
  grep -q "$reason" <<<"$out" || fail "$name: no reason given: $out"
  grep -q "as root, run: apt-get install cmake" <<<"$out" || fail "$name: no advice: $out"
  ! grep -q "command not found" <<<"$out" || fail "$name: $out"
  [ -z "$log" ] || fail "$name: ran $log"
}

run as_root none 0 none
check_installed as_root

run user_with_sudo none 1000 nopasswd
check_installed user_with_sudo

run user_without_sudo none 1000 none
check_refused user_without_sudo "sudo is not installed"

run user_whose_sudo_asks none 1000 password
check_refused user_whose_sudo_asks "would ask for a password"

run nothing_missing all 1000 none
[ "$status" -eq 0 ] && [ -z "$log" ] && [ -z "$out" ] || fail "nothing_missing: $status $out $log"

[ "$failures" -eq 0 ] && echo "setup: 5 cases ok"
[ "$failures" -eq 0 ]
