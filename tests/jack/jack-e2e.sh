#!/usr/bin/env bash
# End to end on a JACK server of its own (the dummy backend, no sound card):
#   jack-e2e.sh lv2 BUILD_DIR RIG RENDER LV2_BUNDLE LV2_URI
#     the LV2 in jalv passes the test signal with BRASA on; what comes out matches kesto-render's
#     output for the same input and settings
#   jack-e2e.sh lv2-midi BUILD_DIR RIG RENDER LV2_BUNDLE LV2_URI
#     the LV2 in jalv, started from a state that maps CC 20 to BRASA's DRIVE and CC 64 to its
#     footswitch, hears those CCs from a JACK MIDI client and then a program change to a user
#     preset; each time what comes out matches kesto-render's output for the settings predicted
#   jack-e2e.sh standalone BUILD_DIR RIG RENDER APP
#     the standalone app, with a scratch HOME, picks JACK, passes audio from its inputs to its
#     outputs with the state it finds, saves it when its window is closed, and restores it on the
#     next start
set -euo pipefail
what=$1 build=$2 rig=$3 render=$4
here=$(cd "$(dirname "$0")" && pwd)
audio=("python3" "$here/e2e_audio.py")
. "$here/jack-server.sh"
require_tools jackd jack_lsp jalv.gtk3
make_work "$build/jack-e2e.XXXXXX"

# A client that leaves can stall a synchronous server, so each app run gets a fresh one.
server() { start_server "kesto-e2e-$$-$what-$1" "$work/jackd-$1.log" || exit 1; }

"${audio[@]}" input "$work/in.wav"
mkdir -p "$work/home"

# The LV2 runs: jalv.gtk3 finds the bundle in the scratch HOME.
if [ "$what" = lv2 ] || [ "$what" = lv2-midi ]; then
  bundle=$5 uri=$6
  server "$what"
  mkdir -p "$work/home/.lv2"
  ln -s "$bundle" "$work/home/.lv2/"
  [ -n "${DISPLAY:-}" ] || { echo "FAIL: jalv.gtk3 needs a display (run the tests under Xvfb: scripts/run-tests.sh)"; exit 1; }
fi
# Plays the input through jalv's client and records what comes back (jalv's log if nothing does).
play_jalv() {
  "$rig" play "$work/in.wav" "$1" kesto-lv2:audio_in_1 kesto-lv2:audio_in_2 kesto-lv2:audio_out_1 kesto-lv2:audio_out_2 0.5 \
    || { cat "$work/jalv.log"; exit 1; }
}

case "$what" in
lv2)
  settings=(--set p0_on=1 --set p0_k0=0.8 --set p0_k1=0.6)
  "$render" "$work/in.wav" "${settings[@]}" --block 512 --tail 0 -o "$work/want.wav"
  # Set as a user sets them: jalv's control ports, by symbol (the parameter's identifier), in
  # its window (with KESTO's own inside, as users see it).
  HOME="$work/home" jalv.gtk3 -n kesto-lv2 -c p0_on=1 -c p0_k0=0.8 -c p0_k1=0.6 "$uri" >"$work/jalv.log" 2>&1 &
  pids+=($!)
  play_jalv "$work/got.wav"
  # The same processor code and the same 512-sample blocks on both sides. kesto-render starts
  # with the settings in place, the plug-in reached them by host changes while it ran (BRASA's
  # state passed through other values on the way): a residue about 80 dB below the peak stays.
  # 70 dB below is inaudible and 65 dB under the change BRASA makes; a wrong setting, a lost or
  # shifted block, a missing bypass or a value not applied is tens of dB above it.
  "${audio[@]}" compare "$work/got.wav" "$work/want.wav" -70 -20 "$work/in.wav"
  ;;
lv2-midi)
  # A user preset of the player's: the first sound after the twelve factory ones.
  presets="$work/home/Documents/ORVANE/KESTO/Presets"
  mkdir -p "$presets"
  printf '%s\n' '<ZEPPRESET product="KESTO"><P id="p0_on" v="1"/><P id="p0_k0" v="0.25"/><P id="p0_k1" v="0.9"/><P id="p0_k2" v="1"/></ZEPPRESET>' \
    >"$presets/Pie de prueba.zepp"
  mapping='<MIDI><CC param="p0_k0" cc="20" channel="1"/><CC param="p0_on" cc="64" channel="1"/></MIDI>'
  "${audio[@]}" lv2-state "$work/state" "$uri" "<KESTOPARAMS><UI>$mapping</UI></KESTOPARAMS>"
  HOME="$work/home" jalv.gtk3 -n kesto-lv2 -l "$work/state" "$uri" >"$work/jalv.log" 2>&1 &
  pids+=($!)
  # DRIVE to the top and a press on BRASA's (momentary) footswitch, then its release.
  "$rig" midi kesto-lv2:control b0 14 7f b0 40 7f b0 40 00 || { cat "$work/jalv.log"; jack_lsp; exit 1; }
  "$render" "$work/in.wav" --set p0_on=1 --set p0_k0=1 --block 512 --tail 0 -o "$work/want-cc.wav"
  play_jalv "$work/got-cc.wav"
  echo "after the CCs:"
  "${audio[@]}" compare "$work/got-cc.wav" "$work/want-cc.wav" -70 -20 "$work/in.wav"
  # Program change 12 (counting from 0): the user preset, loaded on the plug-in's message thread.
  "$rig" midi kesto-lv2:control c0 0c || { cat "$work/jalv.log"; exit 1; }
  sleep 0.5
  "$render" "$work/in.wav" --preset "$presets/Pie de prueba.zepp" --block 512 --tail 0 -o "$work/want-pc.wav"
  play_jalv "$work/got-pc.wav"
  echo "after the program change:"
  "${audio[@]}" compare "$work/got-pc.wav" "$work/want-pc.wav" -70 -20 "$work/in.wav"
  ;;
standalone)
  app=$5
  state='<KESTOPARAMS><PARAM id="p0_on" value="1"/><PARAM id="p0_k0" value="0.8"/><PARAM id="mix" value="0.75"/></KESTOPARAMS>'
  mkdir -p "$work/home/.config"
  settings_file="$work/home/.config/KESTO.settings"
  "${audio[@]}" settings "$settings_file" "$state"
  "$render" "$work/in.wav" --set p0_on=1 --set p0_k0=0.8 --set mix=0.75 --block 512 --tail 0 -o "$work/want.wav"
  [ -n "${DISPLAY:-}" ] || { echo "FAIL: the app needs a display (run the tests under Xvfb: scripts/run-tests.sh)"; exit 1; }
  "$rig" window-manager >"$work/wm.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q ready "$work/wm.log" && break; sleep 0.1; done
  for run in first second; do
    # jackd's dummy backend in synchronous mode can stall for good while a client joins on a
    # loaded machine ("SuspendRefNum error" in its log, then nothing moves): that attempt is
    # stopped and the run starts again once on a fresh server with a fresh app. An app that
    # does not pass audio fails both attempts.
    for attempt in 1 2; do
      server "$run-$attempt"
      HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$app" >"$work/app-$run.log" 2>&1 &
      app_pid=$!
      pids+=($app_pid)
      # With no sound card the app's default device is the JACK server: its ports appear.
      if timeout -k 5 60 "$rig" play "$work/in.wav" "$work/got-$run.wav" KESTO:in_1 KESTO:in_2 KESTO:out_1 KESTO:out_2 0.5; then
        break
      fi
      cat "$work/app-$run.log" "$work/jackd-$run-$attempt.log"; jack_lsp || true
      if [ "$attempt" = 2 ]; then echo "FAIL: the app did not pick JACK or passed no audio"; exit 1; fi
      echo "attempt $attempt of the $run start recorded nothing; starting again"
      kill -9 "$app_pid" 2>/dev/null || true
      wait "$app_pid" 2>/dev/null || true
      stop_server
    done
    echo "$run start:"
    "${audio[@]}" compare "$work/got-$run.wav" "$work/want.wav" -90 -20 "$work/in.wav"
    # Closed as a user closes it; the app saves its state and audio setup on the way out.
    before=$(stat -c %Y.%s "$settings_file")
    sleep 1.1
    "$rig" close-window KESTO
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: the app did not close"; exit 1; fi
    # The first close writes what the app adds (window place, its own copy of the state); the
    # second finds nothing changed and leaves the file as it is.
    if [ "$run" = first ] && [ "$(stat -c %Y.%s "$settings_file")" = "$before" ]; then
      echo "FAIL: the app did not save its settings"; exit 1
    fi
    grep -q 'name="filterState"' "$settings_file" || { echo "FAIL: no saved state"; exit 1; }
    stop_server
  done
  ;;
*)
  echo "usage: $0 lv2|lv2-midi|standalone ..."; exit 2 ;;
esac
echo "PASS"
