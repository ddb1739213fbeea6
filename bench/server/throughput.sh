#!/usr/bin/env bash
# Throughput of the local playback server beside nginx serving the same folder on loopback, measured
# with wrk: a 100 MB file read whole, 1 MiB byte ranges at random places in it, and random segments
# of an HLS folder, each with concurrent connections. Prints the median of RUNS runs of SECONDS
# each (the two servers take turns) and the ratio of ours to nginx.
#   bench/server/throughput.sh [BUILD_DIR] [RUNS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
RUNS=${2:-5}
SECS=${3:-5}
for tool in wrk nginx python3; do
  command -v "$tool" >/dev/null || { echo "throughput.sh needs $tool (scripts/install-deps)"; exit 1; }
done
SERVE=$BUILD/bench/server/serve_folder
[ -x "$SERVE" ] || { echo "build $SERVE first (scripts/build)"; exit 1; }
LUA=$(pwd)/bench/server/ranges.lua

work=$(mktemp -d /tmp/server-bench-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$work/http/s/v/1" "$work/nginx"
head -c 104857600 /dev/urandom > "$work/http/big.mp4"
SEGMENTS=100
for i in $(seq 0 $((SEGMENTS - 1))); do head -c 1048576 /dev/urandom > "$work/http/s/v/1/seg-$i.ts"; done
chmod -R a+rX "$work/http"

ours_port=$(free_port)
# As many answering threads as the most connections any scenario opens, as before the server
# handed a kept-alive connection back to its front after each answer, so figures stay comparable.
"$SERVE" "$work/http" "$ours_port" 16 > "$work/ours.log" 2>&1 &
pids+=($!)

nginx_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
daemon off;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { video/mp2t ts; video/mp4 mp4; application/vnd.apple.mpegurl m3u8; }
  server { listen 127.0.0.1:$nginx_port; root $work/http; }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

for port in "$ours_port" "$nginx_port"; do
  for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$port/big.mp4" -r 0-0 && break; sleep 0.1; done
done

# wrk's "Transfer/sec" in MB/s.
mbps() {
  awk '/Transfer\/sec/ { v = $2; u = substr(v, length(v) - 1); n = substr(v, 1, length(v) - 2);
        f = (u == "GB") ? 1024 : (u == "MB") ? 1 : (u == "KB") ? 1 / 1024 : 1 / 1048576; printf "%.1f\n", n * f }'
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

run() { # NAME PORT -- wrk arguments
  local name=$1 port=$2 out
  shift 3
  out=$(wrk "$@" -d "${SECS}s" "http://127.0.0.1:$port/$TARGET_PATH")
  # Only whole, successful answers count: a server answering errors would look fast.
  if grep -q "Non-2xx\|Socket errors" <<<"$out"; then
    echo "$name: $(grep "Non-2xx\|Socket errors" <<<"$out")" >&2
  fi
  mbps <<<"$out"
}

scenario() { # TITLE TARGET_PATH ENV... -- wrk arguments
  local title=$1
  TARGET_PATH=$2
  shift 2
  local ours=() theirs=()
  for r in $(seq "$RUNS"); do
    ours+=("$(run ours "$ours_port" -- "$@")")
    theirs+=("$(run nginx "$nginx_port" -- "$@")")
  done
  local o n
  o=$(printf '%s\n' "${ours[@]}" | median)
  n=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-44s ours %9.1f MB/s   nginx %9.1f MB/s   ratio %.2f   (runs: ours %s; nginx %s)\n' \
    "$title" "$o" "$n" "$(awk -v a="$o" -v b="$n" 'BEGIN { print a / b }')" "${ours[*]}" "${theirs[*]}"
}

echo "median of $RUNS runs of $SECS s each; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
TARGET=/big.mp4 scenario "100 MB file, whole, 4 connections" big.mp4 -t 2 -c 4
export FILE_SIZE=104857600 RANGE_SIZE=1048576 TARGET=/big.mp4
scenario "100 MB file, 1 MiB ranges, 16 connections" big.mp4 -t 4 -c 16 -s "$LUA"
export SEGMENTS TARGET=/s/v/1/
scenario "HLS segments (1 MiB), 16 connections" s/v/1/ -t 4 -c 16 -s "$LUA"
