# Sourced by the end-to-end scripts (jack-e2e.sh, ../ardour/ardour-session.sh): a scratch folder
# that goes with the script's processes on exit, and JACK servers of the script's own.
jack_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs jackd2)"; exit 1; }
  done
}

# stop PID: asks the process to end and waits for it, at most 5 s before it is killed.
stop() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# make_work TEMPLATE: $work, a fresh folder (mktemp's TEMPLATE); on exit every process in $pids
# is stopped and $work removed (kept with KESTO_KEEP_E2E set).
pids=()
make_work() {
  work=$(mktemp -d "$1")
  trap cleanup EXIT
}
# Last started, first stopped: the clients leave while their server still runs. A server stopped
# while a client deactivates can wait for that client forever (seen with jackd 1.9.21).
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
  [ -n "${KESTO_KEEP_E2E:-}" ] && echo "kept $work" || rm -rf "$work"
}

# start_server NAME LOG: a server of this test's own, the dummy backend (no sound card), a unique
# name, synchronous (a late client delays the cycle instead of losing it), so the capture is
# sample-exact even on a loaded machine. Fails (1) when it does not answer within 10 s.
export JACK_NO_AUDIO_RESERVATION=1
server_pid=
start_server() {
  python3 "$jack_here/reclaim-jack-slots.py"
  export JACK_DEFAULT_SERVER=$1
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -S -t 10000 -d dummy -r 48000 -p 512 >"$2" 2>&1 &
  server_pid=$!
  pids+=($server_pid)
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && return 0; sleep 0.1; done
  cat "$2"; echo "FAIL: the JACK server did not start"; return 1
}
stop_server() { stop "$server_pid"; }
