#!/usr/bin/env bash
# Runs both libFuzzer targets of a fuzz build for a given time each.
#   fuzz/run.sh BUILD_DIR SECONDS [WORKERS [MAX_MEASURE]]
# MAX_MEASURE caps the end measure of the conversion target (0: no cap).
# New inputs go to BUILD_DIR/corpus-<target>/, findings to BUILD_DIR/findings-<target>/;
# the seeds are fuzz/corpus/<target>/ and, for the conversion, the shared MIDI corpus.
# Exits nonzero when a target stopped on a finding.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
workers=${3:-1}
export STAVIX_FUZZ_MAX_MEASURE=${4:-0}
shared=../shared/corpus

result=0
for target in conversion lyrics; do
  work=$build/corpus-$target
  findings=$build/findings-$target
  mkdir -p "$work" "$findings"
  seeds=(fuzz/corpus/$target)
  if [ "$target" = conversion ] && [ -d "$shared" ]; then seeds+=("$shared"); fi
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1)
  if [ "$workers" -gt 1 ]; then
    # Parallel workers on one corpus; a finding ends one job and the next one starts.
    options+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  echo "== fuzz_$target for $seconds s, $workers worker(s)"
  "$build/fuzz/fuzz_$target" "${options[@]}" "$work" "${seeds[@]}" || result=1
done
found=$(find "$build"/findings-* -type f 2>/dev/null)
if [ -n "$found" ]; then
  echo "findings:"
  echo "$found"
  result=1
fi
exit $result
