#!/usr/bin/env bash
# Start-up benchmark of the client against a bare Qt Quick window of the same
# size (bare_main.cpp), side by side in one run under Xvfb, with Qt's default
# scene graph and with the software one (QT_QUICK_BACKEND=software):
#   time to the first frame of the window, from the moment the process starts
#   resident memory (VmRSS) once the program has idled for $VOZOR_BENCH_IDLE s
# Median of $VOZOR_BENCH_RUNS starts each (default 10 starts, 30 s idle).
# The client starts with a stored server address and nobody signed in.
#   bench/shell/run.sh [BUILD]   BUILD: a build configured with VOZOR_BUILD_BENCH=ON
# Prints a table and the client-to-floor ratios; also writes them to
# out/bench/shell.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${VOZOR_BENCH_BUILD:-build-bench}}

if [ "${2:-}" != "--inner" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOZOR_BUILD_BENCH=ON > /dev/null
  fi
  ninja -C "$build" -j"${VOZOR_BENCH_JOBS:-3}" vozor-helpdesk vozor_bench_bare_window \
    vozor_bench_first_frame_probe
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" --inner
fi

runs=${VOZOR_BENCH_RUNS:-10}
idle=${VOZOR_BENCH_IDLE:-30}
client=$(realpath "$build/src/app/vozor-helpdesk")
bare=$(realpath "$build/bench-shell/vozor_bench_bare_window")
probe=$(realpath "$build/bench/shell/libvozor_bench_first_frame_probe.so")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QUICK_BACKEND QSG_RHI_BACKEND

# One start of the client stores the server address for all later ones.
"$client" -server https://127.0.0.1:9 > /dev/null 2>&1 &
pids=($!)
sleep 3
kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true
pids=()

# Starts a program with the probe; echoes "<pid> <start ns>" once its first
# frame file exists.
start() {
  local name=$1 program=$2 backend=$3
  local stamp="$work/$name.frame"
  rm -f "$stamp"
  local t0
  t0=$(date +%s%N)
  if [ "$backend" = software ]; then
    LD_PRELOAD="$probe" VOZOR_BENCH_FIRST_FRAME="$stamp" QT_QUICK_BACKEND=software \
      "$program" > /dev/null 2>&1 &
  else
    LD_PRELOAD="$probe" VOZOR_BENCH_FIRST_FRAME="$stamp" "$program" > /dev/null 2>&1 &
  fi
  local pid=$!
  local tries=0
  until [ -s "$stamp" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "bench: $name gave no first frame" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.05
  done
  echo "$pid $(( ($(cat "$stamp") - t0) / 1000000 ))"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for backend in default software; do
  for ((i = 1; i <= runs; i++)); do
    # Alternate which program starts first.
    if ((i % 2)); then order="bare client"; else order="client bare"; fi
    declare -A pid_of=()
    for who in $order; do
      if [ "$who" = bare ]; then program=$bare; else program=$client; fi
      read -r pid ms < <(start "$who" "$program" "$backend") || true
      [ -n "${ms:-}" ] || exit 1
      pid_of[$who]=$pid
      pids+=("$pid")
      echo "$ms" >> "$work/$backend-$who.ms"
    done
    sleep "$idle"
    for who in bare client; do
      awk '/^VmRSS:/ { print $2 }' "/proc/${pid_of[$who]}/status" >> "$work/$backend-$who.kb"
      kill "${pid_of[$who]}" 2>/dev/null || true
      wait "${pid_of[$who]}" 2>/dev/null || true
    done
    pids=()
    unset pid_of
  done
done

mkdir -p out/bench
{
  echo "Shell start-up, median of $runs starts, RSS after ${idle} s idle (Xvfb 1280x800x24)"
  printf '%-10s %-7s %14s %12s\n' backend program "first frame" "RSS"
  for backend in default software; do
    for who in bare client; do
      ms=$(median < "$work/$backend-$who.ms")
      kb=$(median < "$work/$backend-$who.kb")
      printf '%-10s %-7s %11s ms %9s kB\n' "$backend" "$who" "$ms" "$kb"
      eval "${backend}_${who}_ms=$ms ${backend}_${who}_kb=$kb"
    done
  done
  echo "client / bare:"
  for backend in default software; do
    eval "awk -v a=\$${backend}_client_ms -v b=\$${backend}_bare_ms -v c=\$${backend}_client_kb -v d=\$${backend}_bare_kb" \
      "'BEGIN { printf \"  $backend: time %.2f, RSS %.2f\n\", a / b, c / d }'"
  done
} | tee out/bench/shell.txt
