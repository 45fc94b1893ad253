#!/bin/sh
# Runs the tests of one build directory. When every test passes it prints one line
# (how many passed, in which build); when any fails it prints the names of those that
# failed and runs them again one at a time with their whole output.
#   run-tests.sh BUILD_DIR JOBS [CTEST_OPTIONS...]
set -u
dir=$1
jobs=$2
shift 2
log=$dir/Testing/make-test.log
mkdir -p "$dir/Testing"

if ctest --test-dir "$dir" -j "$jobs" "$@" >"$log" 2>&1; then
  echo "$dir: $(grep -E 'tests passed' "$log")"
  exit 0
fi

if ! grep -q 'The following tests FAILED' "$log"; then
  # ctest itself failed (no tests found, a broken test file): show all it said.
  cat "$log"
  exit 1
fi
sed -n '/The following tests FAILED/,$p' "$log"
echo "--- the failed tests again, with the output of what failed:"
GTEST_BRIEF=1 ctest --test-dir "$dir" --rerun-failed --output-on-failure "$@"
exit 1
