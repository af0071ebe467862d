#!/usr/bin/env bash
# The shell's benchmark under Xvfb, with the scene graph each program picks for itself
# ("default": the client draws in software where no GPU renders, the bare window with GL) and
# with the software one set (QT_QUICK_BACKEND=software), in three parts:
#   start   the client (a stored server address, nobody signed in) against a bare Qt Quick
#           window of the same size (bare_main.cpp), side by side: time to the first frame
#           from the moment the process starts, and resident memory (VmRSS) once the program
#           has idled for $VOZOR_BENCH_IDLE s; median of $VOZOR_BENCH_RUNS starts each
#           (default 10 starts, 30 s idle)
#   idle    the client signed in on its ticket list of 25 tickets, with 0 and with 4 unread
#           notifications (4 rows with the unread bell), left alone for $VOZOR_BENCH_MINUTE s
#           (default 60): the scene graph the client drew with, CPU seconds per minute, frames
#           drawn per second, the pixels each frame repaints (the software scene graph's
#           flushed region; GL redraws the whole window), the portal requests per minute, and
#           VmRSS at the end of the minute beside that of the bare window drawn by the same
#           scene graph and idle as long; besides the two backends, with GL chosen by the user
#           (QSG_RHI_BACKEND=opengl), as the client draws where a GPU renders
#   memory  the client signed in on its ticket list: VmRSS with 25 tickets, then with 5,000,
#           then after the list shrank back to 25, each held $VOZOR_BENCH_HOLD s (default 60)
# The portal is idle_portal.cpp; the probe (first_frame_probe.cpp) is preloaded to time the
# first frame and count frames. CPU times depend on the machine's load, which every table
# prints; frames and repainted pixels do not.
#   bench/shell/run.sh [BUILD]   BUILD: a build configured with VOZOR_BUILD_BENCH=ON
# VOZOR_BENCH_PARTS picks the parts (default "start idle memory"), VOZOR_BENCH_IDLE_BACKENDS
# the idle part's backends (default "default opengl software"). Prints the tables and writes
# them to out/bench/shell.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${VOZOR_BENCH_BUILD:-build-bench}}

if [ "${2:-}" != "--inner" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOZOR_BUILD_BENCH=ON > /dev/null
  fi
  ninja -C "$build" -j"${VOZOR_BENCH_JOBS:-3}" vozor-helpdesk vozor_bench_bare_window \
    vozor_bench_first_frame_probe vozor_bench_idle_portal
  # The runs have a runtime folder, and so an instance lock, of their own.
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" --inner
fi

parts=${VOZOR_BENCH_PARTS:-start idle memory}
runs=${VOZOR_BENCH_RUNS:-10}
idle=${VOZOR_BENCH_IDLE:-30}
minute=${VOZOR_BENCH_MINUTE:-60}
hold=${VOZOR_BENCH_HOLD:-60}
client=$(realpath "$build/src/app/vozor-helpdesk")
bare=$(realpath "$build/bench-shell/vozor_bench_bare_window")
portal=$(realpath "$build/bench-shell/vozor_bench_idle_portal")
probe=$(realpath "$build/bench/shell/libvozor_bench_first_frame_probe.so")
ticks_per_s=$(getconf CLK_TCK)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" NO_PROXY=127.0.0.1
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QUICK_BACKEND QSG_RHI_BACKEND

load() { cut -d' ' -f1-3 /proc/loadavg; }

# The probe's frame count (a native 64-bit integer).
frames() {
  local count
  count=$(od -An -t d8 "$work/frames" 2> /dev/null | tr -d ' \n')
  echo "${count:-0}"
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# User plus system CPU time of a process so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs a program in the background with the probe and the given backend ("default": the
# program's own choice; "opengl", "software": set by the user); sets $started.
launch() {
  local backend=$1 log=$2
  shift 2
  if [ "$backend" = software ]; then
    LD_PRELOAD="$probe" QT_QUICK_BACKEND=software "$@" > "$log" 2>&1 &
  elif [ "$backend" = opengl ]; then
    LD_PRELOAD="$probe" QSG_RHI_BACKEND=opengl "$@" > "$log" 2>&1 &
  else
    LD_PRELOAD="$probe" "$@" > "$log" 2>&1 &
  fi
  started=$!
  pids+=("$started")
}

stop() {
  kill "$1" 2> /dev/null || true
  wait "$1" 2> /dev/null || true
}

# Waits up to 20 s until a file is not empty, while the process lives.
await_file() {
  local file=$1 pid=$2 what=$3 tries=0
  until [ -s "$file" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ] || ! kill -0 "$pid" 2> /dev/null; then
      echo "bench: $what" >&2
      return 1
    fi
    sleep 0.05
  done
}

# Waits up to 20 s until a line matching a pattern is in a file.
await_line() {
  local file=$1 pattern=$2 what=$3 tries=0
  until grep -q "$pattern" "$file" 2> /dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ]; then
      echo "bench: $what" >&2
      return 1
    fi
    sleep 0.05
  done
}

# Start-up: echoes "<pid> <ms to the first frame>" once the program's first frame file exists.
start() {
  local name=$1 program=$2 backend=$3
  local stamp="$work/$name.frame"
  rm -f "$stamp"
  local t0
  t0=$(date +%s%N)
  VOZOR_BENCH_FIRST_FRAME="$stamp" launch "$backend" /dev/null "$program"
  await_file "$stamp" "$started" "$name gave no first frame" || return 1
  echo "$started $((($(cat "$stamp") - t0) / 1000000))"
}

# One start of the client stores the server address for all later ones.
store_server_address() {
  rm -rf "$XDG_CONFIG_HOME" && mkdir -p "$XDG_CONFIG_HOME"
  "$client" -server "$1" > /dev/null 2>&1 &
  local pid=$!
  sleep 3
  stop "$pid"
}

start_part() {
  store_server_address https://127.0.0.1:9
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
        rss_kb "${pid_of[$who]}" >> "$work/$backend-$who.kb"
        stop "${pid_of[$who]}"
      done
      pids=()
      unset pid_of
    done
  done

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
  echo "load average at the end: $(load)"
}

# Starts the portal with "<tickets> <unread>"; sets $portal_pid, $portal_log, $portal_url.
start_portal() {
  echo "$1 $2" > "$work/control"
  portal_log="$work/portal.log"
  : > "$portal_log"
  "$portal" "$work/control" >> "$portal_log" 2>&1 &
  portal_pid=$!
  pids+=("$portal_pid")
  await_line "$portal_log" '^CA file:' "the portal did not start"
  portal_url=$(sed -n 's/^Portal: //p' "$portal_log")
  export SSL_CERT_FILE=$(sed -n 's/^CA file: //p' "$portal_log")
}

# Starts the client against the portal and signs in through the window with the keyboard
# and the mouse, the pointer then outside the window; sets $client_pid once the ticket list
# has been asked for.
sign_in() {
  local backend=$1
  store_server_address "$portal_url"
  : > "$portal_log"
  VOZOR_BENCH_FRAMES="$work/frames" launch "$backend" "$work/client.log" "$client"
  client_pid=$started
  await_line "$portal_log" '^GET /api/meta/portal$' "the client did not start" || return 1
  until [ "$(frames)" -gt 0 ]; do
    kill -0 "$client_pid" 2> /dev/null || return 1
    sleep 0.05
  done
  sleep 1.5
  local id X Y
  id=$(xdotool search --name '^Vozor Help Desk' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y)=')"
  xdotool mousemove $((X + 450)) $((Y + 250)) click 1
  xdotool type --delay 20 ivanov
  xdotool mousemove $((X + 450)) $((Y + 293)) click 1
  xdotool type --delay 20 secret
  xdotool key Return
  xdotool mousemove 0 0
  await_line "$portal_log" '^GET /api/tickets$' "the client did not sign in" || return 1
}

# Repainted pixels per frame in the software scene graph's log lines, from line $1 on.
repainted_per_frame() {
  tail -n +"$1" "$work/client.log" | python3 -c '
import re, sys
frames = pixels = 0
for line in sys.stdin:
    if "softwarecontext.renderer: render QRegion" not in line:
        continue
    frames += 1
    region = line.split("render ", 1)[1]
    if "size=" in region:
        region = region.split(" - [", 1)[1]
    pixels += sum(int(w) * int(h) for w, h in re.findall(r"\d+,\d+ (\d+)x(\d+)", region))
print(round(pixels / frames) if frames else 0)'
}

idle_part() {
  echo "Ticket list left alone for $minute s, 25 tickets (Xvfb 1280x800x24)"
  printf '%-10s %-9s %6s %12s %9s %17s %9s %10s %9s  %s\n' backend "drawn by" unread \
    "CPU s / min" "frames/s" "pixels per frame" requests "RSS kB" "bare kB" "load average"
  for backend in ${VOZOR_BENCH_IDLE_BACKENDS:-default opengl software}; do
    for unread in 0 4; do
      start_portal 25 "$unread"
      rm -f "$work/drawn-by"
      VOZOR_BENCH_BACKEND="$work/drawn-by" sign_in "$backend"
      # The first loads and their pictures settle.
      sleep 10
      local drawn_by
      drawn_by=$(cat "$work/drawn-by" 2> /dev/null || echo "?")
      # The floor, drawn by the scene graph the client chose, idles beside it.
      local bare_backend=default bare_pid
      [ "$drawn_by" = software ] && bare_backend=software
      launch "$bare_backend" /dev/null "$bare"
      bare_pid=$started
      local requests f0 f1 t0 t1 rss bare_rss
      requests=$(wc -l < "$portal_log")
      f0=$(frames)
      t0=$(cpu_ticks "$client_pid")
      sleep "$minute"
      t1=$(cpu_ticks "$client_pid")
      f1=$(frames)
      rss=$(rss_kb "$client_pid")
      bare_rss=$(rss_kb "$bare_pid")
      stop "$bare_pid"
      requests=$(($(wc -l < "$portal_log") - requests))
      # Then, with the log on, what the frames of 10 s repaint.
      local pixels="whole window"
      if [ "$drawn_by" = software ]; then
        local line
        line=$(($(wc -l < "$work/client.log") + 1))
        kill -USR1 "$client_pid"
        sleep 10
        pixels=$(repainted_per_frame "$line")
      fi
      awk -v b="$backend" -v d="$drawn_by" -v u="$unread" -v t=$((t1 - t0)) -v hz="$ticks_per_s" \
        -v f=$((f1 - f0)) -v m="$minute" -v p="$pixels" -v r="$requests" -v k="$rss" \
        -v bk="$bare_rss" -v l="$(load)" \
        'BEGIN { printf "%-10s %-9s %6d %12.2f %9.2f %17s %9.1f %10d %9d  %s\n", b, d, u, t / hz * 60 / m, f / m, p, r * 60 / m, k, bk, l }'
      stop "$client_pid"
      stop "$portal_pid"
      rm -f "$work/frames"
      pids=()
    done
  done
}

# Writes a new ticket count, waits until the client has asked for the list once since, then
# $hold s more: every list refresh parses on whichever worker takes it, and the memory of each
# worker's allocator arena shows only once the refreshes have gone round them.
switch_tickets() {
  local before
  before=$(grep -c '^GET /api/tickets$' "$portal_log")
  echo "$1 0" > "$work/control"
  until [ "$(grep -c '^GET /api/tickets$' "$portal_log")" -gt "$before" ]; do sleep 0.2; done
  sleep "$hold"
}

memory_part() {
  echo "Ticket list RSS (kB), 25 tickets, 5,000, then 25 again, each held ${hold} s" \
    "(Xvfb 1280x800x24)"
  printf '%-10s %10s %10s %10s %12s  %s\n' backend 25 5000 "back to 25" "5000 - 25" "load average"
  for backend in default software; do
    start_portal 25 0
    sign_in "$backend"
    sleep "$hold"
    local small big back
    small=$(rss_kb "$client_pid")
    switch_tickets 5000
    big=$(rss_kb "$client_pid")
    switch_tickets 25
    back=$(rss_kb "$client_pid")
    printf '%-10s %10d %10d %10d %12d  %s\n' "$backend" "$small" "$big" "$back" \
      $((big - small)) "$(load)"
    stop "$client_pid"
    stop "$portal_pid"
    rm -f "$work/frames"
    pids=()
  done
}

mkdir -p out/bench
for part in $parts; do
  "${part}_part"
  echo
done | tee out/bench/shell.txt
