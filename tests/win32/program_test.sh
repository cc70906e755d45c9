#!/bin/sh
# The Windows program as a user meets it, under Wine on an X display, in a
# prefix that no headless test uses at the same time:
#   program_test.sh WINE PREFIX PROGRAM_FOLDER start
#     the main window "Sorvella工具" opens at 1100 x 680; Alt+F4 closes it and
#     the program exits with status 0
#   program_test.sh WINE PREFIX PROGRAM_FOLDER no-tk
#     without the "tk" folder the start fails: status 1 and a report
#   program_test.sh WINE PREFIX PROGRAM_FOLDER about
#     "关于" opens the About window, its "查看许可协议" the licence window at
#     560 x 520; "关闭", "确定" and Alt+F4 close the three in turn, status 0
#   program_test.sh WINE PREFIX PROGRAM_FOLDER update PYTHON SERVER
#     with the update server (SERVER, a loopback server script run by PYTHON)
#     offering a new version, the update window opens after the start; its
#     "稍后再说" closes it, Alt+F4 the main window, and the program exits with
#     status 0
set -eu
wine=$1
prefix=$2
folder=$3
case=$4
here=$(dirname "$0")
run="$here/../../cmake/wine-run"
work=$(mktemp -d)
pid=
# Wine's desktop process belongs to the display it started on: every run
# ends the prefix's wineserver, so the next one starts on its own display.
stop() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  "$run" "$wine" "$prefix" --stop
  rm -rf "$work"
}
trap stop EXIT
fail() { echo "program_test: $*" >&2; exit 1; }

# The id of the window titled exactly $1, waited for up to 30 s.
window() {
  for _ in $(seq 300); do
    found=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$found" ] && { echo "$found"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended before the window $1 showed: $(cat "$work/err")"
    sleep 0.1
  done
  fail "no window titled $1"
}

# The window's size and position once they have held for half a second (a
# new window is placed and sized in steps), waited for up to 30 s.
settled() {
  last=
  for _ in $(seq 60); do
    now=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                  /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
    [ "$now" = "$last" ] && { echo "${now%%+*}"; return 0; }
    last=$now
    sleep 0.5
  done
  fail "the window $1 did not settle"
}

# Clicks at x, y of the window (from its settled size: "w" and "h" in the
# expressions) until the window titled $2 is there (mode "opens") or gone
# ("closes"), at most five times.
click_until() {  # window title opens|closes x-expression y-expression
  size=$(settled "$1")
  w=${size%x*}
  h=${size#*x}
  for _ in $(seq 5); do
    xdotool mousemove --window "$1" $(($3)) $(($4)) click 1
    for _ in $(seq 20); do
      if xdotool search --name "^$2\$" >/dev/null 2>&1; then
        [ "$5" = opens ] && return 0
      else
        [ "$5" = closes ] && return 0
      fi
      sleep 0.1
    done
  done
  fail "a click on the window $1 did not make $2 $5"
}

# Alt+F4 on the window, as a user closes it.
close() {
  xdotool windowfocus --sync "$1"
  xdotool key alt+F4
}

# Waits for the program to end; fails unless with status 0.
ends_with_0() {
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "still running after the main window closed"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
}

case "$case" in
start)
  "$run" "$wine" "$prefix" "$folder/sorvella.exe" 2>"$work/err" &
  pid=$!
  id=$(window 'Sorvella工具')
  size=$(settled "$id")
  [ "$size" = 1100x680 ] || fail "window size $size"
  close "$id"
  ends_with_0
  ;;
about)
  "$run" "$wine" "$prefix" "$folder/sorvella.exe" 2>"$work/err" &
  pid=$!
  main=$(window 'Sorvella工具')
  # "关于" ends the top row; "查看许可协议" is the row above the buttons,
  # "确定" the right button, "关闭" the licence window's only one.
  click_until "$main" '关于 Sorvella工具' 'w - 25' 20 opens
  about=$(window '关于 Sorvella工具')
  click_until "$about" '许可协议 — Sorvella工具' 'w / 2' 'h - 59' opens
  license=$(window '许可协议 — Sorvella工具')
  size=$(settled "$license")
  [ "$size" = 560x520 ] || fail "licence window size $size"
  click_until "$license" '许可协议 — Sorvella工具' 'w / 2' 'h - 25' closes
  click_until "$about" '关于 Sorvella工具' 'w * 3 / 4' 'h - 28' closes
  close "$main"
  ends_with_0
  ;;
update)
  python=$5
  server=$6
  port=http://127.0.0.1:
  reply='{"data": {"has_update": true, "current_version": "9.9.9", "changelog": "修复", "update_url": "http://127.0.0.1:1/setup.exe"}}'
  printf '{"/api/auth.php?action=check_update": {"body": %s}}' \
    "$("$python" -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$reply")" >"$work/routes.json"
  . "$here/../../cmake/test-server.sh"
  test_server_pid=
  trap '[ -n "$test_server_pid" ] && kill "$test_server_pid" 2>/dev/null; stop' EXIT
  start_test_server "$python" "$server" "$work" || fail "no update server"
  port=$port$test_server_port
  SORVELLA_API_BASE_URL=$port "$run" "$wine" "$prefix" "$folder/sorvella.exe" 2>"$work/err" &
  pid=$!
  main=$(window 'Sorvella工具')
  offer=$(window 'Sorvella工具 - 发现新版本')
  grep -q '"POST /api/auth.php?action=check_update HTTP/1.1' "$work/requests.log" || fail "no check request"
  # "稍后再说", at the left of the window's bottom row.
  click_until "$offer" 'Sorvella工具 - 发现新版本' 75 'h - 33' closes
  close "$main"
  ends_with_0
  ;;
no-tk)
  # The program folder without its Tk script folder.
  cp -r "$folder/." "$work/app"
  rm -rf "$work/app/tk"
  status=0
  "$run" "$wine" "$prefix" "$work/app/sorvella.exe" 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "exit status $status, expected 1"
  grep -q '^sorvella: .*tk' "$work/err" || fail "no report: $(cat "$work/err")"
  ;;
*) fail "unknown case $case" ;;
esac
