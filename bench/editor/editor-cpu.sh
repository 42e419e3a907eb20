#!/usr/bin/env bash
# Idle cost of the editor: the standalone app under Xvfb, CPU time of its process over a window of
# wall time after a warm-up, at window scales 0.8 and 1.5, for two sounds:
#   default  - the sound a fresh start shows;
#   busy     - all six pedals on and the three LFOs on knobs (depth 0.5).
# No audio device is opened (the machine has none), as on a desk where nothing plays. The
# editor draws with the software renderer ("gpu.txt" holds 0): under Xvfb OpenGL is Mesa's
# software rasteriser, which would measure that rasteriser rather than the editor.
# Usage: bench/editor/editor-cpu.sh <build dir> [warm-up s] [measure s]
set -euo pipefail
BUILD_DIR="${1:-build}"
WARMUP="${2:-5}"
MEASURE="${3:-20}"
APP="$BUILD_DIR/KESTO_artefacts/Release/Standalone/KESTO"
[ -x "$APP" ] || APP="$(find "$BUILD_DIR/KESTO_artefacts" -path '*Standalone/KESTO' -type f | head -n 1)"
if [ ! -x "${APP:-}" ]; then echo "no standalone app built in $BUILD_DIR" >&2; exit 1; fi

if [ -z "${KESTO_CPU_INNER:-}" ] && [ -z "${DISPLAY:-}" ]; then
  export KESTO_CPU_INNER=1
  exec xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

ticks_per_second="$(getconf CLK_TCK)"

# The wrapper's settings file holding a plug-in state: parameters and the "UI" tree's scale.
write_settings() { # home scale sound
  python3 - "$1" "$2" "$3" <<'PY'
import os, struct, sys
home, scale, sound = sys.argv[1], sys.argv[2], sys.argv[3]
params = {}
if sound == "busy":
    for p in range(6):
        params[f"p{p}_on"] = 1
    for n, knob in enumerate((1, 7, 16)):      # BRASA TONO, MAREA PROF., NIEBLA BRILLO
        params[f"l{n}_target"] = knob + 1
        params[f"l{n}_depth"] = 0.5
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
data = os.path.join(home, "Documents", "ORVANE", "KESTO")
os.makedirs(data, exist_ok=True)
with open(os.path.join(data, "gpu.txt"), "w") as f:
    f.write(os.environ.get("KESTO_CPU_GPU", "0"))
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

measure() { # scale sound
  local home; home="$(mktemp -d)"
  write_settings "$home" "$1" "$2"
  HOME="$home" "$APP" >/dev/null 2>&1 &
  local pid=$!
  sleep "$WARMUP"
  if ! kill -0 "$pid" 2>/dev/null; then echo "the app stopped during the warm-up" >&2; rm -rf "$home"; return 1; fi
  local t0 w0 t1 w1 window
  # The app's main window as the X server has it: shows that the scale was taken up.
  window="$(xwininfo -root -tree 2>/dev/null | awk '/"KESTO": \("KESTO"/ { split ($(NF-1), g, "+"); print g[1]; exit }')"
  t0="$(cpu_ticks "$pid")"; w0="$(date +%s.%N)"
  sleep "$MEASURE"
  t1="$(cpu_ticks "$pid")"; w1="$(date +%s.%N)"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  awk -v s="$1" -v snd="$2" -v dt="$((t1 - t0))" -v hz="$ticks_per_second" -v w0="$w0" -v w1="$w1" -v win="${window:-?}" \
    'BEGIN { printf "editor/idleCpu/%s/scale:%s  %6.1f %% of a core  (over %.1f s, window %s)\n", snd, s, 100 * dt / hz / (w1 - w0), w1 - w0, win }'
}

echo "machine load before: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) on $(nproc) cores"
for sound in default busy; do
  for scale in 0.8 1.5; do
    measure "$scale" "$sound"
  done
done
echo "machine load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
