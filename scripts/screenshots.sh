#!/usr/bin/env bash
# Takes screenshots of the client under Xvfb in a few start-up states, each
# with a private configuration folder, into out/screenshots/:
#   01-first-start.png   first start, no server address: the question dialog
#   02-server-set.png    server address given, nobody signed in
#   03-second-start.png  the next start with the settings the first one stored
# Builds the client first when it is missing. For looking at, not for
# comparing pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VOZOR_BUILD_DIR:-build}
binary="$dir/src/main/vozor-helpdesk"

if [ "${1:-}" != "--inner" ]; then
  if [ ! -x "$binary" ]; then
    [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$dir" --target vozor-helpdesk
  fi
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inner
fi

out=out/screenshots
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A portal address that refuses connections at once.
server=https://127.0.0.1:9

# Starts the client with the given configuration folder and arguments, waits
# until its window is mapped and drawn, saves the screen, then stops it.
shoot() {
  local name=$1 config=$2
  shift 2
  mkdir -p "$config" "$work/runtime-$name"
  chmod 700 "$work/runtime-$name"
  XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$work/runtime-$name" \
    "$binary" "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  local tries=0
  until xwininfo -root -tree 2>/dev/null | grep -q '"Vozor Help Desk'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "screenshots: no window for $name" >&2
      cat "$work/$name.log" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.1
  done
  sleep 1.5
  import -window root "$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$out/$name.png"
}

shoot 01-first-start "$work/first"
shoot 02-server-set "$work/second" -server "$server"
shoot 03-second-start "$work/second"
