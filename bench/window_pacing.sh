#!/bin/bash
# Measures the game window under Xvfb on a one-line game that waits for a click:
# the time from start to the window on screen, frames updated and drawn per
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
START=$(date +%s.%N)
QUORVEL_FRAME_STATS=1 "$QUORVEL" "$GAME" 2> "$GAME/err" &
PID=$!
xdotool search --sync --onlyvisible --pid "$PID" > /dev/null 2>&1 || true
SHOWN=$(date +%s.%N)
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

echo "start to window shown: $(echo "$SHOWN - $START" | bc) s"
echo "CPU while waiting on a click: $(echo "scale=2; 100 * ($CPU1 - $CPU0) / $TICKS / $SECONDS_TO_RUN" | bc) % of a core"
echo "resident memory: $(( RSS / 1024 )) MB, at peak $(( HWM / 1024 )) MB"
grep '^frames:' "$GAME/err" || echo "no frame report"
