#!/usr/bin/env bash
# Runs the same small programs in ORVA, Tcl, Python 3, Perl 5 and Lua 5.4 side
# by side and prints the median wall and CPU time of each, ORVA's ratio to
# each of them, peak memory, and a memory-flatness check.
# See bench/README.md.
#
#   bench/run.sh [--scale K]
#
# --scale K multiplies every workload's main count by K (default 1).
#
# Environment (all optional):
#   SCALE=1           the same as --scale; the option wins
#   RUNS=5            runs per interpreter and workload (interleaved)
#   ONLY="loop fib"   run only these workloads
#   ORVA=/path/orva   use this interpreter binary instead of building one
#   PYTHON3=/path     use this Python instead of the python3 on PATH
#   BUILD=dir         build directory when ORVA is not given (default build-bench)
#   FLAT_LOOP=1000000 smaller count of the counting loop in the flatness check
#   FLAT_CHURN=100000 smaller count of the churn program in the flatness check
#   NO_FLAT=1         skip the flatness check
#   TIMEOUT=900       seconds after which one run is stopped and counted failed
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
progs=$here/workloads
runs=${RUNS:-5}
timeout_s=${TIMEOUT:-900}
scale=${SCALE:-1}
all_workloads=(loop fib fibnames strcat lists objects listtext files sort splitjoin replace lz77)
if [[ -n ${ONLY:-} ]]; then read -r -a workloads <<<"$ONLY"; else workloads=("${all_workloads[@]}"); fi
peers=(tclsh python3 perl lua5.4)

die() { echo "run.sh: $*" >&2; exit 2; }
note() { echo "$*" >&2; }

while (($#)); do
    case $1 in
        --scale) (($# >= 2)) || die "--scale needs a number"; scale=$2; shift 2 ;;
        --scale=*) scale=${1#--scale=}; shift ;;
        *) die "unknown argument '$1' (usage: bench/run.sh [--scale K])" ;;
    esac
done
[[ $scale =~ ^[1-9][0-9]*$ ]] || die "the scale must be a positive whole number, not '$scale'"

for tool in /usr/bin/time timeout; do
    command -v "$tool" >/dev/null || die "missing $tool"
done

# Installs Debian packages when this user may: as root, or through sudo
# without a password. Returns non-zero when it could not.
apt_install() {
    local sudo=()
    if ((EUID != 0)); then
        sudo -n true 2>/dev/null || return 1
        sudo=(sudo -n)
    fi
    note "run.sh: installing $* from the distribution's packages ..."
    "${sudo[@]}" apt-get install -y "$@" >/dev/null 2>&1 && return 0
    # The package lists may be missing or stale.
    "${sudo[@]}" apt-get update >/dev/null 2>&1 && "${sudo[@]}" apt-get install -y "$@" >/dev/null 2>&1
}
if ! command -v lua5.4 >/dev/null; then
    apt_install lua5.4 || note "run.sh: could not install lua5.4 (needs root or sudo)"
fi
# The LZ77 workload's Lua program needs a zlib binding.
lua_zlib() { lua5.4 -e 'require("zlib")' >/dev/null 2>&1; }
if command -v lua5.4 >/dev/null && ! lua_zlib; then
    apt_install lua-zlib || note "run.sh: could not install lua-zlib (needs root or sudo)"
fi
# A peer that is not installed is left out: its columns show "-".
interps=(orva)
for p in "${peers[@]}"; do
    if command -v "$p" >/dev/null || [[ $p == python3 && -n ${PYTHON3:-} ]]; then
        interps+=("$p")
    else
        note "run.sh: $p is not installed, left out"
    fi
done
has_interp() { [[ " ${interps[*]} " == *" $1 "* ]]; }

# The interpreter under test.
if [[ -n ${ORVA:-} ]]; then
    orva=$(cd "$(dirname "$ORVA")" && pwd)/$(basename "$ORVA")
else
    build=${BUILD:-$root/build-bench}
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null || die "cmake configure failed"
    fi
    note "building orva in $build ..."
    cmake --build "$build" --target orva -j2 >/dev/null || die "build of orva failed"
    orva=$build/orva
fi
[[ -x $orva ]] || die "no interpreter at $orva"

# Resolve the real executables once, so that wrapper scripts on PATH
# (version managers) do not add their start-up time to every run.
tclsh_bin=$(command -v tclsh)
# PYTHON3 picks another Python, such as the distribution's /usr/bin/python3
# when a version manager's build comes first on PATH.
if [[ -n ${PYTHON3:-} ]]; then
    [[ -x $PYTHON3 ]] || die "PYTHON3 names no program: $PYTHON3"
    python_bin=$PYTHON3
else
    python_bin=$(has_interp python3 && python3 -c 'import sys; print(sys.executable)')
fi
perl_bin=$(command -v perl)
lua_bin=$(command -v lua5.4)

work=$(mktemp -d "${TMPDIR:-/tmp}/orva-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# run_one INTERP PROGRAM_FILE [COUNT]
# Runs one program in a fresh directory. Sets: r_wall (seconds), r_cpu (user
# plus system seconds), r_rss (KB), r_out (last line of standard output),
# r_rc (exit status).
run_one() {
    local interp=$1 prog=$2 count=${3:-} dir cmd
    dir=$(mktemp -d "$work/run.XXXXXX")
    case $interp in
        # The library modules go along, for the workloads that load them.
        orva) cp "$prog" "$dir/main.ORVA"; cp -r "$root/lib" "$dir/lib"; cmd=("$orva") ;;
        tclsh) cp "$prog" "$dir/prog.tcl"; cmd=("$tclsh_bin" prog.tcl) ;;
        python3) cp "$prog" "$dir/prog.py"; cmd=("$python_bin" prog.py) ;;
        perl) cp "$prog" "$dir/prog.pl"; cmd=("$perl_bin" prog.pl) ;;
        lua5.4) cp "$prog" "$dir/prog.lua"; cmd=("$lua_bin" prog.lua) ;;
    esac
    echo "$scale" >"$dir/scale.txt"
    [[ -n $count ]] && echo "$count" >"$dir/count.txt"
    local TIMEFORMAT='%3R %3U %3S'
    (
        cd "$dir" || exit 1
        { time /usr/bin/time -f %M -o rss.txt timeout "$timeout_s" "${cmd[@]}" \
              </dev/null >out.txt 2>err.txt; } 2>wall.txt
        echo $? >rc.txt
    )
    r_rc=$(cat "$dir/rc.txt")
    local times
    times=$(tail -n 1 "$dir/wall.txt")
    r_wall=$(awk '{ print $1 }' <<<"$times")
    r_cpu=$(awk '{ printf "%.3f\n", $2 + $3 }' <<<"$times")
    r_rss=$(tail -n 1 "$dir/rss.txt" 2>/dev/null)
    r_out=$(tail -n 1 "$dir/out.txt" | tr -d '\r')
    if [[ $r_rc != 0 ]]; then
        note "  $interp $(basename "$prog"): exit status $r_rc after ${r_wall}s; last output line: '$r_out'"
        note "  standard error: $(tail -c 300 "$dir/err.txt" | tr '\n' ' ')"
    fi
    rm -rf "$dir"
}

median() { # numbers on stdin, one a line
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "-"; exit }
        if (NR % 2) printf "%.3f\n", v[(NR + 1) / 2];
        else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {
    if (a == "-" || b == "-" || a == "FAIL" || b == "FAIL" || b + 0 == 0) print "n/a";
    else printf "%.3g\n", a / b }'; }

ext_of() { case $1 in orva) echo ORVA ;; tclsh) echo tcl ;; python3) echo py ;; perl) echo pl ;; lua5.4) echo lua ;; esac; }

echo "orva:    $orva"
has_interp tclsh && echo "tclsh:   $tclsh_bin ($(echo 'puts [info patchlevel]' | "$tclsh_bin"))"
has_interp python3 && echo "python3: $python_bin ($("$python_bin" -c 'import platform; print(platform.python_version())'))"
has_interp perl && echo "perl:    $perl_bin ($("$perl_bin" -e 'printf "%vd", $^V'))"
has_interp lua5.4 && echo "lua5.4:  $lua_bin ($("$lua_bin" -v 2>&1 | cut -d' ' -f2))"
echo "scale: $scale (every workload's main count times $scale)"
echo "cpus: $(nproc), load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

# Whether interpreter $1 can run workload $2: it has a program in its own
# language, and what that program needs is installed.
runs_workload() {
    [[ -f $progs/$2.$(ext_of "$1") ]] || { note "$2: no $(ext_of "$1") program, $1 left out"; return 1; }
    if [[ $1 == lua5.4 && $2 == lz77 ]] && ! lua_zlib; then
        note "$2: no zlib binding for lua5.4 (package lua-zlib), lua5.4 left out"
        return 1
    fi
}

declare -A med cmed peak agree sum
failed=0
for w in "${workloads[@]}"; do
    [[ -f $progs/$w.ORVA ]] || die "missing $progs/$w.ORVA"
    # The peers that have this workload in their own language.
    here_interps=()
    for i in "${interps[@]}"; do
        if runs_workload "$i" "$w"; then here_interps+=("$i"); fi
    done
    declare -A walls=() cpus=() outs=() rss=()
    ref=""
    ok=yes
    for ((r = 0; r < runs; r++)); do
        # Rotate the order each run, so no interpreter always goes first.
        for ((k = 0; k < ${#here_interps[@]}; k++)); do
            i=${here_interps[$(((k + r) % ${#here_interps[@]}))]}
            note "$w: run $((r + 1))/$runs $i"
            run_one "$i" "$progs/$w.$(ext_of "$i")"
            if [[ $r_rc == 0 ]]; then
                walls[$i]+="$r_wall "
                cpus[$i]+="$r_cpu "
            else
                walls[$i]+="FAIL "
                cpus[$i]+="FAIL "
                ok=no
            fi
            [[ -z $ref ]] && ref=$r_out
            if [[ $r_out != "$ref" ]]; then
                ok=no
                note "  output differs: $i printed '$r_out', first output was '$ref'"
            fi
            outs[$i]=$r_out
            if [[ $r_rss =~ ^[0-9]+$ ]] && ((r_rss > ${rss[$i]:-0})); then rss[$i]=$r_rss; fi
        done
    done
    for i in orva "${peers[@]}"; do
        if [[ -z ${walls[$i]:-} ]]; then
            med[$w,$i]=-
            cmed[$w,$i]=-
        elif [[ ${walls[$i]} == *FAIL* ]]; then
            med[$w,$i]=FAIL
            cmed[$w,$i]=FAIL
        else
            med[$w,$i]=$(tr ' ' '\n' <<<"${walls[$i]}" | grep . | median)
            cmed[$w,$i]=$(tr ' ' '\n' <<<"${cpus[$i]}" | grep . | median)
        fi
        peak[$w,$i]=${rss[$i]:--}
    done
    agree[$w]=$ok
    sum[$w]=${outs[orva]}
    [[ $ok == yes ]] || failed=1
    unset walls cpus outs rss
done

echo
# One row of a table: the workload, ORVA's figure, each peer's, and ORVA's
# ratio to each peer.
table_row() { # workload, name of the array of figures
    local w=$1
    local -n fig=$2
    local row cells=("${fig[$w,orva]}") ratios=()
    for p in "${peers[@]}"; do
        cells+=("${fig[$w,$p]}")
        ratios+=("$(ratio "${fig[$w,orva]}" "${fig[$w,$p]}")")
    done
    printf -v row '%9s ' "${cells[@]}" "${ratios[@]}"
    printf '%-9s %s' "$w" "$row"
}
table_head() {
    local row ratios=()
    for p in "${peers[@]}"; do ratios+=("/$p"); done
    printf -v row '%9s ' orva "${peers[@]}" "${ratios[@]}"
    printf '%-9s %s' workload "$row"
}

echo "Median wall time in seconds over $runs runs each (interleaved), scale $scale; /peer = ORVA's time divided by the peer's;"
echo "peak KB = largest max RSS of the interpreter's runs"
printf '%s %12s %12s  %-5s %s\n' "$(table_head)" "orva peak KB" "py3 peak KB" agree checksum
for w in "${workloads[@]}"; do
    printf '%s %12s %12s  %-5s %s\n' "$(table_row "$w" med)" "${peak[$w,orva]}" "${peak[$w,python3]}" "${agree[$w]}" "${sum[$w]}"
done

echo
echo "Median CPU time (user + system) in seconds over the same runs: less moved by other load on the machine"
table_head; echo
for w in "${workloads[@]}"; do
    table_row "$w" cmed; echo
done

echo
echo "Peak memory: largest max RSS in KB of each interpreter's runs; /peer = ORVA's divided by the peer's"
table_head; echo
for w in "${workloads[@]}"; do
    table_row "$w" peak; echo
done

if [[ -z ${NO_FLAT:-} ]]; then
    echo
    echo "Memory flatness of ORVA: one run per count; max RSS should not grow with the count"
    printf '%-10s %10s %10s %12s  %s\n' program count "wall s" "max RSS KB" output
    small_loop=${FLAT_LOOP:-1000000}
    small_churn=${FLAT_CHURN:-100000}
    for entry in "countloop $small_loop" "countloop $((small_loop * 10))" \
                "churn $small_churn" "churn $((small_churn * 10))"; do
        read -r p n <<<"$entry"
        note "flatness: $p $n"
        run_one orva "$progs/$p.ORVA" "$n"
        if [[ $r_rc == 0 ]]; then
            printf '%-10s %10s %10s %12s  %s\n' "$p" "$n" "$r_wall" "$r_rss" "$r_out"
        else
            printf '%-10s %10s %10s %12s  %s\n' "$p" "$n" "FAIL" "${r_rss:--}" "exit status $r_rc"
            failed=1
        fi
    done
fi

echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $failed
