#!/usr/bin/env bash
# Idle cost of the editor: the standalone app under Xvfb, CPU time of its process over a window of
# wall time after a warm-up, and its resident memory at the end, at window scales 0.8 and 1.5,
# for two sounds:
#   default  - the sound a fresh start shows;
#   busy     - all six pedals on and the three LFOs on knobs (depth 0.5).
# Each in two starts:
#   as-started - as a user starts it: no "gpu.txt", so the GPU switch is on and the editor
#                draws with OpenGL where the display's renderer is hardware;
#   software   - "gpu.txt" holds 0: the framework's software renderer.
# The last column says which renderer drew: OpenGL while the framework's OpenGL render thread runs.
# Then the same two starts of KESTO's window inside jalv.gtk3 (the LV2, on a JACK server of its
# own with the dummy backend), when the LV2 is built and jalv.gtk3 and jackd are there.
# No audio device is opened (the machine has none), as on a desk where nothing plays.
# Usage: bench/editor/editor-cpu.sh <build dir> [warm-up s] [measure s]
set -euo pipefail
BUILD_DIR="${1:-build}"
WARMUP="${2:-5}"
MEASURE="${3:-20}"
APP="$BUILD_DIR/KESTO_artefacts/Release/Standalone/KESTO"
LV2_BUNDLE="$BUILD_DIR/KESTO_artefacts/Release/LV2/KESTO.lv2"
[ -x "$APP" ] || APP="$(find "$BUILD_DIR/KESTO_artefacts" -path '*Standalone/KESTO' -type f | head -n 1)"
if [ ! -x "${APP:-}" ]; then echo "no standalone app built in $BUILD_DIR" >&2; exit 1; fi

if [ -z "${KESTO_CPU_INNER:-}" ] && [ -z "${DISPLAY:-}" ]; then
  export KESTO_CPU_INNER=1
  exec xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

ticks_per_second="$(getconf CLK_TCK)"

# A sound's parameters, one id=value a line: none for "default"; for "busy" all six pedals on
# and the three LFOs on BRASA TONO, MAREA PROF. and NIEBLA BRILLO at depth 0.5.
sound_params() { # sound
  [ "$1" = busy ] || return 0
  local p n=0 knob
  for p in 0 1 2 3 4 5; do echo "p${p}_on=1"; done
  for knob in 1 7 16; do
    echo "l${n}_target=$((knob + 1))"; echo "l${n}_depth=0.5"
    n=$((n + 1))
  done
}

# The wrapper's settings file holding a plug-in state: parameters and the "UI" tree's scale.
write_settings() { # home scale sound start
  local params; mapfile -t params < <(sound_params "$3")
  python3 - "$1" "$2" "$4" "${params[@]}" <<'PY'
import os, struct, sys
home, scale, start = sys.argv[1], sys.argv[2], sys.argv[3]
params = dict(kv.split("=", 1) for kv in sys.argv[4:])
xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KESTOPARAMS>"
xml += "".join(f'<PARAM id="{k}" value="{v}"/>' for k, v in params.items())
xml += f'<UI scale="{scale}"/></KESTOPARAMS>'
text = xml.encode("utf-8") + b"\0"
blob = struct.pack("<II", 0x21324356, len(text)) + text
# The framework's own base64 form: "<size>." then 6-bit groups, least significant bits first.
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(blob, "little")
chars = "".join(table[(bits >> (6 * i)) & 63] for i in range((len(blob) * 8 + 5) // 6))
encoded = f"{len(blob)}.{chars}"
if start == "software":
    data = os.path.join(home, "Documents", "ORVANE", "KESTO")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "gpu.txt"), "w") as f:
        f.write("0")
config = os.path.join(home, ".config")
os.makedirs(config, exist_ok=True)
with open(os.path.join(config, "KESTO.settings"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            f'  <VALUE name="filterState" val="{encoded}"/>\n</PROPERTIES>\n')
PY
}

cpu_ticks() { # pid -> utime + stime of the process (all threads)
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
rss_mb() { # pid -> resident memory in MB, then the anonymous part of it (heap, stacks: no files, no shared memory)
  awk '/^VmRSS:/ { rss = $2 } /^RssAnon:/ { anon = $2 } END { printf "%.0f %.0f", rss / 1024, anon / 1024 }' "/proc/$1/status"
}
renderer() { # pid -> OpenGL while the framework's OpenGL render thread runs in the process
  if grep -qsx 'OpenGL Renderer' "/proc/$1/task/"*/comm; then echo OpenGL; else echo software; fi
}

# Warm-up, then CPU over the window and memory at its end; prints one row.
measure_pid() { # pid label
  local pid=$1
  sleep "$WARMUP"
  if ! kill -0 "$pid" 2>/dev/null; then echo "$2: the program stopped during the warm-up" >&2; return 1; fi
  local t0 w0 t1 w1 rss drawn window
  # KESTO's window as the X server has it: shows that the editor is up, at the scale asked for.
  window="$(xwininfo -root -tree 2>/dev/null | awk '/"KESTO": \(/ { split ($(NF-1), g, "+"); print g[1]; exit }')"
  t0="$(cpu_ticks "$pid")"; w0="$(date +%s.%N)"
  sleep "$MEASURE"
  t1="$(cpu_ticks "$pid")"; w1="$(date +%s.%N)"
  rss="$(rss_mb "$pid")"; drawn="$(renderer "$pid")"
  awk -v label="$2" -v dt="$((t1 - t0))" -v hz="$ticks_per_second" -v w0="$w0" -v w1="$w1" -v rss="$rss" -v drawn="$drawn" \
    -v win="${window:-?}" 'BEGIN { split (rss, m, " ");
      printf "%-44s %6.1f %% of a core  %4d MB (anon %3d)  %-8s (over %.1f s, window %s)\n", label, 100 * dt / hz / (w1 - w0), m[1], m[2], drawn, w1 - w0, win }'
}

measure() { # scale sound start
  local home; home="$(mktemp -d)"
  write_settings "$home" "$1" "$2" "$3"
  HOME="$home" "$APP" >/dev/null 2>&1 &
  local pid=$!
  measure_pid "$pid" "editor/idleCpu/$2/scale:$1/$3" || true
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  rm -rf "$home"
}

# KESTO's window inside jalv.gtk3, on a JACK server of its own (dummy backend, no sound card).
measure_jalv() { # sound start
  local home server jalv_pid server_pid
  home="$(mktemp -d)"
  mkdir -p "$home/.lv2"
  ln -s "$(cd "$LV2_BUNDLE" && pwd)" "$home/.lv2/"
  if [ "$2" = software ]; then
    mkdir -p "$home/Documents/ORVANE/KESTO"
    printf 0 >"$home/Documents/ORVANE/KESTO/gpu.txt"
  fi
  local controls=() kv
  for kv in $(sound_params "$1"); do controls+=(-c "$kv"); done
  server="kesto-editor-cpu-$$-$1-$2"
  JACK_NO_AUDIO_RESERVATION=1 jackd -n "$server" --no-realtime -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do JACK_DEFAULT_SERVER="$server" jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
  HOME="$home" JACK_DEFAULT_SERVER="$server" jalv.gtk3 "${controls[@]}" "$LV2_URI" >/dev/null 2>&1 &
  jalv_pid=$!
  measure_pid "$jalv_pid" "editor/idleCpu/$1/jalv.gtk3/$2" || true
  kill "$jalv_pid" 2>/dev/null; wait "$jalv_pid" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true
  rm -rf "$home"
}

echo "machine load before: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) on $(nproc) cores"
for sound in default busy; do
  for scale in 0.8 1.5; do
    for start in as-started software; do
      measure "$scale" "$sound" "$start"
    done
  done
done
LV2_URI=
if [ -d "$LV2_BUNDLE" ] && command -v lv2ls >/dev/null; then
  LV2_URI="$(LV2_PATH="$(cd "$(dirname "$LV2_BUNDLE")" && pwd)" lv2ls 2>/dev/null | head -n 1 || true)"
fi
if [ -d "$LV2_BUNDLE" ] && [ -n "$LV2_URI" ] && command -v jalv.gtk3 >/dev/null && command -v jackd >/dev/null; then
  for sound in default busy; do
    for start in as-started software; do
      measure_jalv "$sound" "$start"
    done
  done
else
  echo "(no LV2 build, jalv.gtk3 or jackd: the rows inside jalv.gtk3 are left out)"
fi
echo "machine load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
