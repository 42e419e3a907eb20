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
for tool in jackd jack_lsp; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs jackd2)"; exit 1; }
done

work=$(mktemp -d "$build/ardour-session.XXXXXX")
pids=()
cleanup() {
  status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ $status -ne 0 ] && [ -f "$work/lua.log" ]; then
    echo "--- Ardour's output ---"; cat "$work/lua.log"; echo "--- the JACK server's ---"; grep -v "^Unknown request" "$work/jackd.log"
  fi
  [ -n "${KESTO_KEEP_E2E:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="kesto-ardour-$$"
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -S -t 10000 -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log"; echo "FAIL: the JACK server did not start"; exit 1; }

"${audio[@]}" input "$work/in.wav"
"$render" "$work/in.wav" --set p0_on=1 --set p0_k0=0.8 --set p0_k1=0.6 --set output=-6 --block 512 --tail 0 \
  -o "$work/want.wav"

mkdir -p "$work/home"
HOME="$work/home" LV2_PATH="$(dirname "$bundle")" KESTO_LV2_URI="$uri" KESTO_SESSION_DIR="$work/session" \
  KESTO_HANDSHAKE="$work" timeout -k 5 240 "$lua" "$here/ardour-session.lua" >"$work/lua.log" 2>&1 &
lua_pid=$!
pids+=($lua_pid)
# The session asks for each play when it is ready for it (see ardour-session.lua).
track="kesto-ardour:KESTO/audio"
for step in got got-reopened; do
  while [ ! -e "$work/$step.ready" ] && kill -0 "$lua_pid" 2>/dev/null; do sleep 0.1; done
  [ -e "$work/$step.ready" ] || break
  # A reopened session registers its ports again: they are there before the play starts.
  for _ in $(seq 300); do jack_lsp 2>/dev/null | grep -qF "$track""_out 2" && break; sleep 0.1; done
  if "$rig" play "$work/in.wav" "$work/$step.wav" "$track""_in 1" "$track""_in 2" "$track""_out 1" "$track""_out 2" 0.5; then
    touch "$work/$step.done"
  else
    touch "$work/$step.failed"
  fi
done
status=0
wait "$lua_pid" || status=$?
# Ardour's track: the plug-in, then the fader at 0 dB and a stereo panner at its centre, which
# pass the signal as it is, a few samples later (the plug-in reports no latency; 32 measured with
# Ardour 7.3, searched up to one period). The same limits as for jalv (jack-e2e.sh).
for got in got got-reopened; do
  echo "$got:"
  "${audio[@]}" compare "$work/$got.wav" "$work/want.wav" -70 -20 "$work/in.wav" 512
done
echo "PASS"
