# Helpers for driving a program in a detached tmux session: start it, wait (with a
# bounded poll of capture-pane) for text to appear, and send keys. Sourced by the
# console tool's checks.
TMUX_SOCKET="console-check-$$"
tm() { tmux -L "$TMUX_SOCKET" "$@"; }
screen_text() { tm capture-pane -p -t "$1" 2>/dev/null; }
# wait_for SESSION REGEX [SECONDS]: true once the pane shows a line matching REGEX.
wait_for() {
  local session=$1 pattern=$2 limit=${3:-30}
  local deadline=$((SECONDS + limit))
  while [ $SECONDS -le "$deadline" ]; do
    screen_text "$session" | grep -qE -- "$pattern" && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $pattern"
  echo "----- screen of $session -----"
  screen_text "$session"
  echo "------------------------------"
  return 1
}
cleanup_tmux() { tm kill-server 2>/dev/null || true; }
