#!/usr/bin/env bash
# Takes screenshots of the client under Xvfb in a few start-up states, each
# with a private configuration folder, into out/screenshots/:
#   01-first-start.png   first start, no server address: the question dialog
#   02-server-set.png    server address given, nobody signed in
#   03-second-start.png  the next start with the settings the first one stored
#   04-settings-header.png  first start, Enter on the question: the settings
#                        page with the header of a signed-out user
#   05-sign-in-hover.png the same with the pointer on "Войти"
#   06-ticket-list.png   signed in to the demo portal (vozor-fakeportal): the
#                        ticket list
#   07-ticket-row-hover.png the same right after the sign-in, with one more
#                        ticket whose subject the row cuts and the pointer on
#                        it: the hint beside the pointer, within the row
#   ticket-detail-*.png  the ticket page, drawn by its QML test
#   page-profile.png, page-notifications.png, page-notifications-scrolled.png
#                        the profile and notifications pages of a signed-in
#                        user with sample data (the last with the list
#                        scrolled and the pointer on its bar)
#   files-page*.png, settings-page.png, about-page.png  the pages as their
#                        page tests draw them, with sample rows
#   08-header-long-texts.png  signed in at the demo portal with a 70-character
#                        organisation name and a user label at its limit
#   09-user-menu.png     the same after a click on the user name
# and reads the window's accessibility tree over AT-SPI (signed out, with the
# question dialog open, signed in) into atspi-*.txt beside them, then every
# state of the accessibility walk (the sign-in forms, each page with sample
# data, the pickers, the user menu, the message dialog; shell_tour) into
# atspi-tour-<state>.txt, with its picture in tour-<state>.png. A read fails on a control, field, list or dialog
# without a role or a name, on a password value, and on an expected node
# that is missing or does not read disabled or read-only.
# Builds the client first when it is missing. For looking at, not for
# comparing pixels. The scene graph is the client's own choice unless set
# (QT_QUICK_BACKEND=software, QSG_RHI_BACKEND=opengl), which every program
# here then draws with.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VOZOR_BUILD_DIR:-build}
binary="$dir/src/app/vozor-helpdesk"
page_shots="$dir/tests/ui/pages/account/account_page_shots"

if [ "${1:-}" != "--inner" ]; then
  if [ ! -x "$binary" ]; then
    [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$dir" --target vozor-helpdesk vozor-fakeportal
  fi
  [ -x "$page_shots" ] || cmake --build "$dir" --target account_page_shots
  [ -x "$dir/tests/fakeportal/vozor-fakeportal" ] || cmake --build "$dir" --target vozor-fakeportal
  cmake --build "$dir" --target files_pages_qml_quick_test shell_tour
  # A session bus of its own, for the accessibility bus, with an unlocked
  # keyring that asks nothing.
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash scripts/with-keyring.sh "$0" --inner
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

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
  if [ -n "${after:-}" ]; then
    "$after"
  fi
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

# The window's accessibility tree into atspi-<name>.txt; the arguments are
# what it must list (role:name).
read_tree() {
  local name=$1
  shift
  local expects=()
  for e in "$@"; do expects+=(--expect "$e"); done
  if ! /usr/bin/python3 scripts/atspi_read.py "${expects[@]}" >"$out/atspi-$name.txt"; then
    echo "screenshots: accessibility read $name failed (see $out/atspi-$name.txt)" >&2
    failed=1
  fi
  echo "$out/atspi-$name.txt"
}

# Clicks the centre of the node with the given role and name.
click_node() {
  local x y
  read -r x y < <(/usr/bin/python3 scripts/atspi_read.py --where "$1")
  xdotool mousemove "$x" "$y" click 1
}

read_question() {
  read_tree question "dialog:Сервер не назначен" "label:Сервер не назначен" \
    "push button:Открыть" "push button:Позже" "push button:Закрыть"
}

read_signed_out() {
  # A typed password must not be readable.
  click_node "password text:Пароль"
  xdotool type --delay 20 "secret"
  sleep 0.3
  read_tree signed-out "label:Вход в портал" "page tab:Вход" "page tab:Регистрация" \
    "page tab:Восстановление" "text:Логин или email" "password text:Пароль" \
    "push button:Войти" "link:vozor.example"
}

sign_in() {
  click_node "text:Логин или email"
  xdotool type --delay 20 "ivanov"
  click_node "password text:Пароль"
  xdotool type --delay 20 "secret"
  xdotool key Return
  sleep 2
}

read_signed_in() {
  read_tree signed-in "page tab:Заявки" "page tab:Создать" "page tab:Профиль" \
    "page tab:Файлы" "page tab:Настройки" "push button:$label" "label:$organization"
}

open_user_menu() {
  read_signed_in
  click_node "push button:$label"
  sleep 0.5
  import -window root "$out/09-user-menu.png"
  echo "$out/09-user-menu.png"
  read_tree user-menu "menu item:Профиль" "menu item:Выход"
}

failed=0
after=read_question shoot 01-first-start "$work/first" none
after=read_signed_out shoot 02-server-set "$work/second" none -server "$server"
shoot 03-second-start "$work/second" none
shoot 04-settings-header "$work/third" confirm_question
shoot 05-sign-in-hover "$work/fourth" hover_sign_in

# The demo portal for the signed-in pictures; the client trusts its CA.
"$dir/tests/fakeportal/vozor-fakeportal" >"$work/portal.log" 2>&1 &
portal_pid=$!
trap 'kill "$portal_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  grep -q '^CA file:' "$work/portal.log" && break
  sleep 0.1
done
portal_url=$(sed -n 's/^Fake portal: //p' "$work/portal.log")
export SSL_CERT_FILE=$(sed -n 's/^CA file: *//p' "$work/portal.log")

# Types the demo account into the sign-in form by position and presses Enter.
sign_in_here() {
  read -r x y < <(window_origin)
  xdotool mousemove $((x + 450)) $((y + 250)) click 1
  xdotool type --delay 20 ivanov
  xdotool mousemove $((x + 450)) $((y + 293)) click 1
  xdotool type --delay 20 secret
  xdotool key Return
  sleep 1.5
}

hover_row() {
  sign_in_here
  read -r x y < <(window_origin)
  xdotool mousemove $((x + 24 + 160)) $((y + 155 + 2 * 66 + 7 + 10))
}

# Adds a ticket with a subject of wide letters to the demo portal.
add_wide_ticket() {
  local token
  token=$(curl -s --cacert "$SSL_CERT_FILE" -H 'Content-Type: application/json' \
    -d '{"username":"ivanov","password":"secret"}' "$portal_url/api/auth/login" |
    /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["accessToken"])')
  curl -s --cacert "$SSL_CERT_FILE" -H 'Content-Type: application/json' \
    -H "Authorization: Bearer $token" -o /dev/null \
    -d '{"subject":"ШШШШШШШШШШШШШШШШШШШШШШШШ","description":"Широкая тема"}' \
    "$portal_url/api/tickets"
}

shoot 06-ticket-list "$work/fifth" sign_in_here -server "$portal_url"
add_wide_ticket
shoot 07-ticket-row-hover "$work/sixth" hover_row -server "$portal_url"
XDG_RUNTIME_DIR="$work" "$page_shots" "$out"
VOZOR_SCREENSHOTS="$PWD/$out" "$dir/tests/ui/pages/files/files_pages_qml_quick_test" \
  -input tests/ui/pages/files/qml >"$work/pages.log" 2>&1 || { cat "$work/pages.log" >&2; exit 1; }
ls "$out"/files-page*.png "$out"/settings-page.png "$out"/about-page.png

# The ticket page with a filled ticket, at the top, with the description's
# first line selected by keyboard, and scrolled to the comments, drawn by its
# QML test (ticket-detail-top.png, ticket-detail-selection.png,
# ticket-detail-comments.png).
detail_test="$dir/tests/ui/tickets/detail/ticket_detail_qml_test"
if [ -x "$detail_test" ]; then
  VOZOR_SHOTS="$PWD/$out" QT_QPA_PLATFORM=offscreen "$detail_test" \
    -input tests/ui/tickets/detail/qml TicketDetailPage::test_screenshot >/dev/null
  echo "$out/ticket-detail-top.png"
  echo "$out/ticket-detail-selection.png"
  echo "$out/ticket-detail-comments.png"
fi

# The demo portal again, with texts at the header's limits.
kill "$portal_pid" 2>/dev/null || true
wait "$portal_pid" 2>/dev/null || true
organization="Общество с ограниченной ответственностью «Ромашка и партнёры» Москва"
label="ШШШШШШШШШШШШШШШШШШШ."
VOZOR_DEMO_ORGANIZATION="$organization" VOZOR_DEMO_DISPLAY_NAME="ШШШШШШШШШШШШШШШШШШШШШШ" \
  "$dir/tests/fakeportal/vozor-fakeportal" >"$work/portal2.log" 2>&1 &
portal_pid=$!
until grep -q '^CA file:' "$work/portal2.log"; do sleep 0.1; done
portal_url=$(sed -n 's/^Fake portal: //p' "$work/portal2.log")
export SSL_CERT_FILE=$(sed -n 's/^CA file: *//p' "$work/portal2.log")
export NO_PROXY=127.0.0.1
after=open_user_menu shoot 08-header-long-texts "$work/seventh" sign_in -server "$portal_url"
kill "$portal_pid" 2>/dev/null || true
wait "$portal_pid" 2>/dev/null || true

# Every state of the accessibility walk, read as the screen reader reads it,
# with what shell_tour says the state must show.
tour="$dir/tests/ui/access/shell_tour"
mkdir -p "$work/runtime-tour"
chmod 700 "$work/runtime-tour"
for state in $("$tour" --states); do
  expects=()
  while read -r kind node; do
    case $kind in
      shows) expects+=(--expect "$node") ;;
      disabled) expects+=(--disabled "$node") ;;
      read-only) expects+=(--read-only "$node") ;;
    esac
  done < <("$tour" --expects "$state")
  XDG_RUNTIME_DIR="$work/runtime-tour" "$tour" "$state" >"$work/tour-$state.log" 2>&1 &
  tour_pid=$!
  if ! /usr/bin/python3 scripts/atspi_read.py --app shell_tour "${expects[@]}" \
      >"$out/atspi-tour-$state.txt"; then
    echo "screenshots: accessibility read of $state failed (see $out/atspi-tour-$state.txt)" >&2
    failed=1
  fi
  import -window root "$out/tour-$state.png"
  kill "$tour_pid" 2>/dev/null || true
  wait "$tour_pid" 2>/dev/null || true
  echo "$out/atspi-tour-$state.txt" "$out/tour-$state.png"
done
exit "$failed"
