#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into the given directory
# (default: build-fuzz at the top of the repository); prints that directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-fuzz}
cmake -S "$root/fuzz" -B "$out" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$out" -j"${FUZZ_JOBS:-2}" >&2
echo "$out"
