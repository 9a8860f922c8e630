#!/usr/bin/env bash
# Builds the codec benchmark and runs it next to zlib level 6 and coreutils
# base64 on the same data. Not part of the test suite.
#
#   bench/codecs.sh [BUILD_DIR]      (default: build-bench, a Release build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target orva_codecs_bench -j2 >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# 1 MiB of English and markup: licence texts, then manual pages.
{
    cat /usr/share/common-licenses/* 2>/dev/null || true
    for f in $(ls /usr/share/man/man1/*.gz 2>/dev/null | sort); do zcat "$f" 2>/dev/null || true; done
} | head -c $((1024 * 1024)) >"$data/text"

python3 "$root/bench/codecs_compare.py" "$build/orva_codecs_bench" "$data"
