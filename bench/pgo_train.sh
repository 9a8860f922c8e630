#!/usr/bin/env bash
# Runs every bench workload once, at its base size, through an interpreter
# built to record where its time goes; the build compiles the real one with
# that record (profile-guided optimization, see CMakeLists.txt).
#
#   bench/pgo_train.sh ORVA_BINARY PROFILE_DIR
#
# PROFILE_DIR is emptied first: the counts of an older binary would mix in.
set -uo pipefail

orva=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

rm -rf "$data"
mkdir -p "$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in "$here"/workloads/*.ORVA; do
    name=$(basename "$program" .ORVA)
    dir=$work/$name
    mkdir -p "$dir"
    cp -r "$root/lib" "$dir/"
    cp "$program" "$dir/main.ORVA"
    echo 20000 >"$dir/count.txt"  # the count of the programs that read one
    # A workload that fails only leaves its part out of the profile; the
    # test suite is what judges the interpreter.
    if ! (cd "$dir" && timeout 300 "$orva" </dev/null >/dev/null 2>&1); then
        echo "pgo_train.sh: workload $name failed; the profile goes without it" >&2
    fi
done
