#!/usr/bin/env bash
# CI: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then every fuzz target over its corpus and its regression inputs, then a
# short fuzzing run of each target.
#
#   fuzz/ci.sh                 # from anywhere; builds in build-sanitize and build-fuzz-ci
#   FUZZ_SECONDS=6 fuzz/ci.sh  # seconds of fuzzing per target (0: replay only)
#
# Needs clang with libFuzzer (Debian: clang and libclang-rt-dev).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${CI_JOBS:-2}
seconds=${FUZZ_SECONDS:-6}
started=$SECONDS

stage() { echo "== [$((SECONDS - started)) s] $*"; }

# A sanitizer finding fails the test that triggered it; by default UBSan
# would only print its report and carry on.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

stage "test suite with -DORVA_SANITIZE=ON"
cmake -S . -B build-sanitize -DORVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

stage "fuzz targets (clang, libFuzzer)"
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null 2>/dev/null; then
  echo "clang++ with libFuzzer is missing (apt-get install clang libclang-rt-dev)" >&2
  exit 1
fi
build=$(fuzz/build.sh "$root/build-fuzz-ci")
unset ASAN_OPTIONS UBSAN_OPTIONS  # libFuzzer sets its own

out=$build/ci
rm -rf "$out" && mkdir -p "$out"
targets=(tokenizer expression program decodelist decodebytes base64decode lz77decompress)

# Runs a fuzzer with its log in $1; on failure shows the log's end. Exit
# codes listed in $ACCEPT besides 0 count as success.
fuzzer() {
  local log=$1 status=0
  shift
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && [[ " ${ACCEPT:-} " != *" $status "* ]]; then
    tail -n 120 "$log"
    echo "FAILED with exit code $status ($log): $*" >&2
    return 1
  fi
  grep -E "^#[0-9]+.*(DONE|cov:)|^Done|INFO: exiting" "$log" | tail -n 1 || true
}

for t in "${targets[@]}"; do
  inputs=("fuzz/corpus/$t")
  [ -d "fuzz/regressions/$t" ] && inputs+=("fuzz/regressions/$t")
  stage "$t: every corpus and regression input once"
  fuzzer "$out/$t-replay.log" "$build/${t}_fuzz" -runs=0 -timeout=300 -rss_limit_mb=2560 \
    -artifact_prefix="$out/$t-" "${inputs[@]}"
done

if [ "$seconds" -gt 0 ]; then
  for t in "${targets[@]}"; do
    stage "$t: fuzzing for $seconds s"
    mkdir -p "$out/$t"
    inputs=("$out/$t" "fuzz/corpus/$t")
    [ -d "fuzz/regressions/$t" ] && inputs+=("fuzz/regressions/$t")
    # A generated program may loop for ever or ask for gigabytes on purpose:
    # timeouts (exit code 70) and out-of-memory inputs (71) are left to the
    # longer campaigns (fuzz/run.sh); a crash or a sanitizer report fails.
    ACCEPT="70 71" fuzzer "$out/$t-fuzz.log" "$build/${t}_fuzz" -fork=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10 \
      -rss_limit_mb=2560 -max_total_time="$seconds" -artifact_prefix="$out/$t-" "${inputs[@]}"
  done
fi
stage "done"
