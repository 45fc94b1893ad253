#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 120) each, one after the other,
# each on a working copy of its seed corpus (build/fuzz/corpus/<target>), so that
# what the run finds stays out of the repository until someone keeps it. A crash,
# leak or sanitizer report is written to build/fuzz/findings/<target>/ and makes
# the run fail. Prints, per target, the figures the README quotes.
set -uo pipefail

build=${1:?usage: run.sh BUILD_DIR [TARGET...]}
shift
seconds=${FUZZ_SECONDS:-120}
here=$(cd "$(dirname "$0")" && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$here"/*/; do
    name=$(basename "$dir")
    [ -x "$build/fuzz-$name" ] && targets+=("$name")
  done
fi

# AddressSanitizer keeps ten frames of each allocation's and free's stack instead
# of thirty: recording the stacks was a sixth of the time of the targets that start
# drivers (most of the platform's work is allocations under ASan). A finding's
# reproducer replays with full stacks through build/host/fuzz-replay_sanitized
# TARGET FILE.
# Options given by the caller come after, and win.
export ASAN_OPTIONS="malloc_context_size=10${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

failed=0
printf '%-18s %10s %10s %8s %8s %8s\n' target runs exec/s cov ft corpus
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  log="$build/logs/$name.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  # The leak check of libFuzzer is off: the harness checks the image's pool, events
  # and handles itself after every input, and the platform's own bookkeeping grows
  # between rebuilds by design.
  "$build/fuzz-$name" -max_total_time="$seconds" -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$here/$name/corpus" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  printf '%-18s %10s %10s %8s %8s %8s\n' "$name" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
  if [ $status -ne 0 ]; then
    echo "  $name FAILED (exit $status): see $log and $findings/" >&2
    failed=1
  fi
done
exit $failed
