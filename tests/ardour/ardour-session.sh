#!/usr/bin/env bash
# KESTO's LV2 in Ardour, headless: ardour-session.lua run by ardour7-lua on a JACK server of this
# test's own (dummy backend). What the track plays, before and after the session is saved and
# reopened, matches kesto-render's output for the same settings.
#   ardour-session.sh BUILD_DIR RIG RENDER LV2_BUNDLE LV2_URI
# Skipped (exit 77) where Ardour is not installed: `apt-get install ardour` (Debian 12: 7.3).
set -euo pipefail
build=$1 rig=$2 render=$3 bundle=$4 uri=$5
here=$(cd "$(dirname "$0")" && pwd)
audio=("python3" "$here/../jack/e2e_audio.py")
lua=$(command -v ardour7-lua || command -v ardour8-lua || true)
if [ -z "$lua" ]; then
  echo "SKIPPED: Ardour's Lua session tool (ardour7-lua) is not installed: apt-get install ardour"
  exit 77
fi
. "$here/../jack/jack-server.sh"
require_tools jackd jack_lsp
make_work "$build/ardour-session.XXXXXX"

"${audio[@]}" input "$work/in.wav"
"$render" "$work/in.wav" --set p0_on=1 --set p0_k0=0.8 --set p0_k1=0.6 --set output=-6 --block 512 --tail 0 \
  -o "$work/want.wav"

# One session on a fresh server, in $work/attempt-N. 0: passed; 2: Ardour lost its JACK connection.
run_session() {
  local dir="$work/attempt-$1" lua_pid status=0
  mkdir -p "$dir/home"
  start_server "kesto-ardour-$$-$1" "$dir/jackd.log" || return 1

  HOME="$dir/home" LV2_PATH="$(dirname "$bundle")" KESTO_LV2_URI="$uri" KESTO_SESSION_DIR="$dir/session" \
    KESTO_HANDSHAKE="$dir" timeout -k 5 240 "$lua" "$here/ardour-session.lua" >"$dir/lua.log" 2>&1 &
  lua_pid=$!
  pids+=($lua_pid)
  # The session asks for each play when it is ready for it (see ardour-session.lua).
  local track="kesto-ardour:KESTO/audio"
  for step in got got-reopened; do
    while [ ! -e "$dir/$step.ready" ] && kill -0 "$lua_pid" 2>/dev/null; do sleep 0.1; done
    [ -e "$dir/$step.ready" ] || break
    # A reopened session registers its ports again: they are there before the play starts.
    for _ in $(seq 300); do jack_lsp 2>/dev/null | grep -qF "$track""_out 2" && break; sleep 0.1; done
    if "$rig" play "$work/in.wav" "$dir/$step.wav" "$track""_in 1" "$track""_in 2" "$track""_out 1" "$track""_out 2" 0.5; then
      touch "$dir/$step.done"
    else
      touch "$dir/$step.failed"
    fi
  done
  wait "$lua_pid" || status=$?
  stop_server
  grep -E "^(controls|  |FAIL|ARDOUR SESSION)" "$dir/lua.log" || true
  if [ $status -eq 0 ] && grep -q "^ARDOUR SESSION: PASS" "$dir/lua.log"; then
    return 0
  fi
  echo "--- Ardour's output ---"; cat "$dir/lua.log"
  echo "--- the JACK server's ---"; grep -v "^Unknown request" "$dir/jackd.log" || true
  # Ardour 7.3 names its ports for JACK (metadata) from a thread of its own, over the connection
  # its main thread uses too: now and then the two write their requests into the socket at once
  # (seen with strace), and the server drops the connection or refuses a port. That is Ardour's,
  # not the plug-in's: a run whose only failures follow JACK errors starts again, twice at most.
  if grep -qE "JACK HALTED|^\[ERROR\]: JACK|^Failed to register port" "$dir/lua.log" \
     && ! grep "^FAIL: " "$dir/lua.log" | grep -qv "the test signal through the track"; then
    return 2
  fi
  return 1
}

passed=
for attempt in 1 2 3; do
  result=0
  run_session $attempt || result=$?
  if [ $result -eq 0 ]; then passed=$work/attempt-$attempt; break; fi
  [ $result -eq 2 ] || { echo "FAIL: the Ardour session"; exit 1; }
  echo "attempt $attempt: Ardour lost its JACK connection; starting again on a fresh server"
done
[ -n "$passed" ] || { echo "FAIL: Ardour lost its JACK connection in every attempt"; exit 1; }

# Ardour's track: the plug-in, then the fader at 0 dB and a stereo panner at its centre, which
# pass the signal as it is, a few samples later (the plug-in reports no latency; 32 measured with
# Ardour 7.3, searched up to one period). The same limits as for jalv (jack-e2e.sh).
for got in got got-reopened; do
  echo "$got:"
  "${audio[@]}" compare "$passed/$got.wav" "$work/want.wav" -70 -20 "$work/in.wav" 512
done
echo "PASS"
