#!/usr/bin/env bash
# Takes screenshots of the client under Xvfb in a few start-up states, each
# with a private configuration folder, into out/screenshots/:
#   01-first-start.png   first start, no server address: the question dialog
#   02-server-set.png    server address given, nobody signed in
#   03-second-start.png  the next start with the settings the first one stored
#   04-settings-header.png  first start, Enter on the question: the settings
#                        page with the header of a signed-out user
#   05-sign-in-hover.png the same with the pointer on "Войти"
#   ticket-detail-*.png  the ticket page, drawn by its QML test
#   page-profile.png, page-notifications.png, page-notifications-scrolled.png
#                        the profile and notifications pages of a signed-in
#                        user with sample data (the last with the list
#                        scrolled and the pointer on its bar)
#   files-page*.png, settings-page.png, about-page.png  the pages as their
#                        page tests draw them, with sample rows
# Builds the client first when it is missing. For looking at, not for
# comparing pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VOZOR_BUILD_DIR:-build}
binary="$dir/src/app/vozor-helpdesk"
page_shots="$dir/tests/ui/pages/account/account_page_shots"

if [ "${1:-}" != "--inner" ]; then
  if [ ! -x "$binary" ]; then
    [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$dir" --target vozor-helpdesk
  fi
  if [ ! -x "$page_shots" ]; then
    cmake --build "$dir" --target account_page_shots
  fi
  cmake --build "$dir" --target files_pages_qml_quick_test
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inner
fi

out=out/screenshots
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A portal address that refuses connections at once.
server=https://127.0.0.1:9

# Starts the client with the given configuration folder and arguments, waits
# until its window is mapped and drawn, runs the action (a function name, or
# "none"), saves the screen, then stops it.
shoot() {
  local name=$1 config=$2 action=$3
  shift 3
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
  if [ "$action" != none ]; then
    "$action"
    sleep 0.7
  fi
  import -window root "$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$out/$name.png"
}

# The window's top left corner on the screen.
window_origin() {
  local id
  id=$(xdotool search --name '^Vozor Help Desk' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "$X $Y"
}

# A click on the dialog's title gives the window the keyboard; Enter then
# confirms the question.
confirm_question() {
  read -r x y < <(window_origin)
  xdotool mousemove $((x + 450)) $((y + 160)) click 1
  xdotool key Return
}

hover_sign_in() {
  confirm_question
  sleep 0.5
  read -r x y < <(window_origin)
  xdotool mousemove $((x + 860)) $((y + 35))
}

shoot 01-first-start "$work/first" none
shoot 02-server-set "$work/second" none -server "$server"
shoot 03-second-start "$work/second" none
shoot 04-settings-header "$work/third" confirm_question
shoot 05-sign-in-hover "$work/fourth" hover_sign_in
XDG_RUNTIME_DIR="$work" "$page_shots" "$out"
VOZOR_SCREENSHOTS="$PWD/$out" "$dir/tests/ui/pages/files/files_pages_qml_quick_test" \
  -input tests/ui/pages/files/qml >"$work/pages.log" 2>&1 || { cat "$work/pages.log" >&2; exit 1; }
ls "$out"/files-page*.png "$out"/settings-page.png "$out"/about-page.png

# The ticket page with a filled ticket, at the top and scrolled to the
# comments, drawn by its QML test (ticket-detail-top.png,
# ticket-detail-comments.png).
detail_test="$dir/tests/ui/tickets/detail/ticket_detail_qml_test"
if [ -x "$detail_test" ]; then
  VOZOR_SHOTS="$PWD/$out" QT_QPA_PLATFORM=offscreen "$detail_test" \
    -input tests/ui/tickets/detail/qml TicketDetailPage::test_screenshot >/dev/null
  echo "$out/ticket-detail-top.png"
  echo "$out/ticket-detail-comments.png"
fi
