#!/usr/bin/env bash
# Start-up benchmark: the time from process start to the home page's first drawn frame, and the
# peak memory at that point, with the demo operator on loopback. Runs the program N times
# (default 10) headless, a fresh data folder each time, and prints every run and the medians.
#   bench/app/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
RUNS=${2:-10}
APP="$BUILD_DIR/src/app/tavex"
OPERATOR="$BUILD_DIR/tools/demo-operator/demo-operator"
[ -x "$APP" ] && [ -x "$OPERATOR" ] || { echo "build tavex and demo-operator in $BUILD_DIR first" >&2; exit 2; }

WORK=$(mktemp -d)
mkdir -p "$WORK/op"
"$OPERATOR" --config-port 0 --backend-port 0 --data-dir "$WORK/op" >"$WORK/op.log" 2>&1 &
OP_PID=$!
trap 'kill $OP_PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
for _ in $(seq 50); do
  grep -q "^backend port" "$WORK/op.log" 2>/dev/null && break
  sleep 0.1
done
CONFIG=$(sed -n 's/^config port [0-9]*: //p' "$WORK/op.log")
BACKEND=$(sed -n 's/^backend port [0-9]*: //p' "$WORK/op.log")
[ -n "$CONFIG" ] && [ -n "$BACKEND" ] || { echo "the demo operator did not start" >&2; cat "$WORK/op.log" >&2; exit 1; }

frames=()
memories=()
for i in $(seq "$RUNS"); do
  rm -rf "$WORK/app"
  TAVEX_FIRST_FRAME_REPORT=exit /usr/bin/time -v "$APP" --data-dir "$WORK/app" --config-host "$CONFIG" \
    --backend-host "$BACKEND" --network wifi --headless >"$WORK/run.out" 2>"$WORK/run.err"
  frame=$(sed -n 's/^home page first frame: \([0-9.]*\) s$/\1/p' "$WORK/run.err")
  memory=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$WORK/run.err")
  [ -n "$frame" ] || { echo "run $i: no first frame" >&2; cat "$WORK/run.err" >&2; exit 1; }
  printf 'run %2d: first frame %.3f s, peak memory %d KiB\n' "$i" "$frame" "$memory"
  frames+=("$frame")
  memories+=("$memory")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
echo "median first frame: $(median "${frames[@]}") s"
echo "median peak memory: $(median "${memories[@]}") KiB"
