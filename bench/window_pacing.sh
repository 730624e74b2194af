#!/bin/bash
# Measures the game window under Xvfb on a one-line game that waits for a click:
# the time from start to the window and to its first frame, frames updated and drawn per
# second with the spread of the frame intervals, the CPU the process uses while
# it waits, and its resident memory (bench/startup.sh breaks the start-up and
# the memory down further). Usage: bench/window_pacing.sh [build-dir] [seconds]
set -euo pipefail
BUILD=${1:-build}
SECONDS_TO_RUN=${2:-10}
QUORVEL=$(realpath "$BUILD/bin/quorvel")
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$SECONDS_TO_RUN"
fi
GAME=$(mktemp -d)
trap 'rm -rf "$GAME"' EXIT
printf '[WINDOWS]\nWIDTH=800\nHEIGHT=600\n' > "$GAME/system.ini"
printf '@\n' > "$GAME/main.iet"

TICKS=$(getconf CLK_TCK)
START=$EPOCHREALTIME
QUORVEL_FRAME_STATS=1 QUORVEL_TRACE_STARTUP=1 "$QUORVEL" "$GAME" 2> "$GAME/err" &
PID=$!
# The engine's start-up trace says when the window and the first frame came
# (polling the X server with xdotool only sees them half a second at a time).
for _ in $(seq 1000); do
    grep -q '^startup: first frame presented' "$GAME/err" && break
    sleep 0.01
done
since_start() { awk -v what="startup: $1 at" -v start="$START" \
    'index($0, what) == 1 { printf "%.3f", $(NF - 3) - start; exit }' "$GAME/err"; }
sleep 1
read -r -a STAT < "/proc/$PID/stat"
CPU0=$(( STAT[13] + STAT[14] ))
sleep "$SECONDS_TO_RUN"
read -r -a STAT < "/proc/$PID/stat"
CPU1=$(( STAT[13] + STAT[14] ))
RSS=$(awk '/VmRSS/ { print $2 }' "/proc/$PID/status")
HWM=$(awk '/VmHWM/ { print $2 }' "/proc/$PID/status")
kill -TERM "$PID"
wait "$PID" || true

echo "start to window shown: $(since_start "window shown") s, to the first frame: $(since_start "first frame presented") s"
echo "CPU while waiting on a click: $(echo "scale=2; 100 * ($CPU1 - $CPU0) / $TICKS / $SECONDS_TO_RUN" | bc) % of a core"
echo "resident memory: $(( RSS / 1024 )) MB, at peak $(( HWM / 1024 )) MB"
grep '^frames:' "$GAME/err" || echo "no frame report"
