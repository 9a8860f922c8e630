#!/usr/bin/env bash
# CI: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the fuzz stage: every fuzz target over its corpus and its regression
# inputs, then a short fuzzing run of each target.
#
#   fuzz/ci.sh                 # from anywhere; builds in build-sanitize and build-fuzz-ci
#   fuzz/ci.sh --fuzz-only     # the fuzz stage alone (for a CI that runs the suite itself)
#   FUZZ_SECONDS=8 fuzz/ci.sh  # seconds of fuzzing per target (0: replay only)
#   CI_JOBS=2 fuzz/ci.sh       # builds and fuzzer runs side by side
#
# Needs clang with libFuzzer (Debian: clang and libclang-rt-dev).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fuzz_only=0
for arg in "$@"; do
  case $arg in
    --fuzz-only) fuzz_only=1 ;;
    *) echo "usage: fuzz/ci.sh [--fuzz-only]" >&2; exit 2 ;;
  esac
done

jobs=${CI_JOBS:-2}
seconds=${FUZZ_SECONDS:-8}  # seven targets: about a minute of fuzzing in all
started=$SECONDS

stage() { echo "== [$((SECONDS - started)) s] $*"; }

if [ "$fuzz_only" -eq 0 ]; then
  # A sanitizer finding fails the test that triggered it; by default UBSan
  # would only print its report and carry on.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

  stage "test suite with -DORVA_SANITIZE=ON"
  cmake -S . -B build-sanitize -DORVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-sanitize -j"$jobs"
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
fi

stage "fuzz targets (clang, libFuzzer)"
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null 2>/dev/null; then
  echo "clang++ with libFuzzer is missing (apt-get install clang libclang-rt-dev)" >&2
  exit 1
fi
build=$(FUZZ_JOBS=$jobs fuzz/build.sh "$root/build-fuzz-ci")
unset ASAN_OPTIONS UBSAN_OPTIONS  # libFuzzer sets its own

out=$build/ci
rm -rf "$out" && mkdir -p "$out"
targets=(tokenizer expression program decodelist decodebytes base64decode lz77decompress)

# Starts a fuzzer run in the background once fewer than $jobs runs are going:
#   run NAME "ACCEPTED EXIT CODES" COMMAND...
# Its output goes to $out/NAME.log. An exit code other than 0 and the accepted
# ones leaves $out/NAME.failed, which fails the stage once every run is over.
run() {
  local name=$1 accept=$2
  shift 2
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (
    begun=$SECONDS
    status=0
    "$@" >"$out/$name.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ] && [[ " $accept " != *" $status "* ]]; then
      printf '%s\n' "exit code $status: $*" >"$out/$name.failed"
      stage "$name: FAILED with exit code $status"
    else
      last=$(grep -E "^#[0-9]+.*(DONE|cov:)|^Executed|INFO: exiting" "$out/$name.log" | tail -n 1 || true)
      stage "$name: $((SECONDS - begun)) s: $last"
    fi
  ) &
}

# Every input once. Each regression input runs on its own, as some of them
# take a minute under the sanitizers; they start first so that the slow ones
# share the available cores. The timeout leaves room for a loaded machine.
replay=(-timeout=300 -rss_limit_mb=2560)
stage "every regression and corpus input once, then $seconds s of fuzzing per target, $jobs at a time"
for t in "${targets[@]}"; do
  [ -d "fuzz/regressions/$t" ] || continue
  for f in "fuzz/regressions/$t"/*; do
    [ -f "$f" ] || continue
    run "$t-regression-$(basename "$f")" "" "$build/${t}_fuzz" "${replay[@]}" \
      -artifact_prefix="$out/$t-" "$f"
  done
done
for t in "${targets[@]}"; do
  run "$t-corpus" "" "$build/${t}_fuzz" -runs=0 "${replay[@]}" -artifact_prefix="$out/$t-" "fuzz/corpus/$t"
done

if [ "$seconds" -gt 0 ]; then
  for t in "${targets[@]}"; do
    mkdir -p "$out/$t"
    # A generated program may loop for ever or ask for gigabytes on purpose:
    # timeouts (exit code 70) and out-of-memory inputs (71) are left to the
    # longer campaigns (fuzz/run.sh); a crash or a sanitizer report fails.
    # The regression inputs were replayed above; as seeds they would only
    # spend the fuzzing time on their slow runs.
    run "$t-fuzz" "70 71" "$build/${t}_fuzz" -fork=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10 \
      -rss_limit_mb=2560 -max_total_time="$seconds" -artifact_prefix="$out/$t-" "$out/$t" "fuzz/corpus/$t"
  done
fi
wait

failed=0
for f in "$out"/*.failed; do
  [ -e "$f" ] || continue
  failed=1
  log=${f%.failed}.log
  tail -n 120 "$log"
  echo "FAILED ($log): $(cat "$f")" >&2
done
[ "$failed" -eq 0 ] || exit 1
stage "done"
