#!/usr/bin/env bash
# Fuzzes one target: fuzz/run.sh TARGET SECONDS [BUILD_DIR] [extra libFuzzer flags]
#
# The corpus grows in BUILD_DIR/work/TARGET (seeded from fuzz/corpus/TARGET);
# crashes, timeouts and out-of-memory inputs go to BUILD_DIR/artifacts/TARGET.
# Fork mode keeps going past them, so one run collects every finding; the
# log is BUILD_DIR/logs/TARGET.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=$1
seconds=$2
build=${3:-$here/../build-fuzz}
shift $(( $# < 3 ? $# : 3 ))
build=$(cd "$build" && pwd)
work=$build/work/$target
artifacts=$build/artifacts/$target
mkdir -p "$work" "$artifacts" "$build/logs"
cp -n "$here/corpus/$target"/* "$work"/ 2>/dev/null || true
case $target in
  program) limits=(-max_len=8192 -timeout=10) ;;
  expression) limits=(-max_len=4097 -timeout=10) ;;
  *) limits=(-max_len=65536 -timeout=10) ;;
esac
cd "$build"
"./${target}_fuzz" "$work" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -rss_limit_mb=2560 -max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "${limits[@]}" "$@" 2>&1 | tee "$build/logs/$target.log" | grep -E "^#|INFO: (fuzzed|exiting)|ERROR|crash|Timeout|oom" || true
