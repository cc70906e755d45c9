# Sourced by the scripts that run a program beside the loopback server of the
# update tests (tests/update/test_server.py).
#   start_test_server PYTHON SERVER DIR
# serves DIR/routes.json (an empty one unless it is there), logs the requests
# to DIR/requests.log, and sets test_server_pid and test_server_port. The
# caller stops the server.
start_test_server() {
  [ -e "$3/routes.json" ] || echo '{}' >"$3/routes.json"
  : >"$3/requests.log"
  "$1" "$2" "$3/routes.json" "$3/requests.log" >"$3/port" &
  test_server_pid=$!
  _tries=0
  until [ -s "$3/port" ]; do
    _tries=$((_tries + 1))
    if [ "$_tries" -gt 200 ] || ! kill -0 "$test_server_pid" 2>/dev/null; then
      echo "the test server did not start" >&2
      return 1
    fi
    sleep 0.05
  done
  test_server_port=$(head -n 1 "$3/port")
}
