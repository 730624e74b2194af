#!/bin/bash
# Measures what a player waits for and what the engine costs while the game
# waits for a click, under Xvfb: the time from starting the program to main, to
# the window and to the first presented frame (median of several starts), then
# in one longer run the resident memory (now and at its peak), the threads and
# the CPU used while waiting.
#
# Usage: bench/startup.sh [build-dir] [game-folder] [starts] [seconds]
#   game-folder: default a one-line game of 800x600 that waits for a click;
#                examples/demo waits with a layered scene on screen.
set -euo pipefail
BUILD=${1:-build}
GAME=${2:-}
STARTS=${3:-5}
SECONDS_TO_RUN=${4:-10}
QUORVEL=$(realpath "$BUILD/bin/quorvel")
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$GAME" "$STARTS" "$SECONDS_TO_RUN"
fi
WORK=$(mktemp -d)
PID=
# An engine left running (an early exit, a closed output pipe) is stopped.
trap '[ -n "$PID" ] && kill "$PID" 2> /dev/null; rm -rf "$WORK"' EXIT
if [ -z "$GAME" ]; then
    GAME="$WORK/game"
    mkdir -p "$GAME"
    printf '[WINDOWS]\nWIDTH=800\nHEIGHT=600\n' > "$GAME/system.ini"
    printf '@\n' > "$GAME/main.iet"
else
    # A copy, so that save data written while measuring stays out of the tree.
    cp -r "$(realpath "$GAME")" "$WORK/game"
    GAME="$WORK/game"
fi

# Starts the engine with the start-up trace on; PID and the trace file name
# are left in the globals of the same names.
launch() {
    TRACE="$WORK/trace.$1"
    # EPOCHREALTIME needs no extra process, so the clock starts as close to
    # the exec as a shell gets.
    BEGIN=$EPOCHREALTIME
    QUORVEL_TRACE_STARTUP=1 "$QUORVEL" "$GAME" > /dev/null 2> "$TRACE" &
    PID=$!
    echo "$BEGIN" > "$TRACE.begin"
}

# Waits up to ten seconds for the first presented frame in the trace.
await_first_frame() {
    for _ in $(seq 1000); do
        grep -q '^startup: first frame presented' "$TRACE" && return 0
        kill -0 "$PID" 2> /dev/null || break
        sleep 0.01
    done
    echo "no frame was presented; the engine said:" >&2
    cat "$TRACE" >&2
    return 1
}

# Milliseconds from the start to a milestone of a trace, and the CPU time the
# process had used by then ("startup: NAME at WALL cpu MS ms").
milestone() {
    local begin
    begin=$(cat "$2.begin")
    awk -v what="startup: $1 at" -v begin="$begin" \
        'index($0, what) == 1 { printf "%.1f\n", ($(NF - 3) - begin) * 1000; exit }' "$2"
}
cpu_at() { awk -v what="startup: $1 at" 'index($0, what) == 1 { print $(NF - 1); exit }' "$2"; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
least() { sort -n | head -1; }

for i in $(seq "$STARTS"); do
    launch "$i"
    await_first_frame
    kill -TERM "$PID"
    wait "$PID" || true
    PID=
done

# On a busy machine the wall clock waits for CPU time: the fastest start is
# the nearest to an idle machine, and the CPU time used does not depend on it.
echo "start-up over $STARTS starts, ms from exec: median, fastest (each start); median CPU ms used by then"
for what in "main entered" "video started" "window shown" "first frame presented"; do
    wall=$(for i in $(seq "$STARTS"); do milestone "$what" "$WORK/trace.$i"; done)
    cpu=$(for i in $(seq "$STARTS"); do cpu_at "$what" "$WORK/trace.$i"; done)
    printf '  %-22s %8s %8s (%s)  cpu %s\n' "$what" "$(echo "$wall" | median)" "$(echo "$wall" | least)" \
        "$(echo $wall)" "$(echo "$cpu" | median)"
done

launch idle
await_first_frame
TICKS=$(getconf CLK_TCK)
# The first second holds the last of the start-up; the waiting begins after it.
sleep 1
read -r -a STAT < "/proc/$PID/stat"
CPU0=$(( STAT[13] + STAT[14] ))
sleep "$SECONDS_TO_RUN"
read -r -a STAT < "/proc/$PID/stat"
CPU1=$(( STAT[13] + STAT[14] ))
RSS=$(awk '/^VmRSS/ { print $2 }' "/proc/$PID/status")
HWM=$(awk '/^VmHWM/ { print $2 }' "/proc/$PID/status")
THREADS=$(awk '/^Threads/ { print $2 }' "/proc/$PID/status")
ANON=$(awk '/^Anonymous/ { print $2 }' "/proc/$PID/smaps_rollup")
# The five largest mappings by resident size, to see where memory goes.
TOP=$(awk '/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "" ? "[anonymous]" : $6) }
           /^Rss:/ { rss[name] += $2 }
           END { for (n in rss) printf "%d %s\n", rss[n], n }' "/proc/$PID/smaps" | sort -rn | head -5)
kill -TERM "$PID"
wait "$PID" || true
PID=

echo "waiting on a click for $SECONDS_TO_RUN s:"
echo "  CPU: $(echo "scale=2; 100 * ($CPU1 - $CPU0) / $TICKS / $SECONDS_TO_RUN" | bc) % of a core"
echo "  resident: $(( RSS / 1024 )) MB now, $(( HWM / 1024 )) MB at peak, $(( ANON / 1024 )) MB anonymous; $THREADS threads"
echo "  largest mappings (kB resident):"
echo "$TOP" | sed 's/^/    /'
