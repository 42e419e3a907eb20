#!/usr/bin/env bash
# KESTO's pedals beside Debian's peer plug-ins: one quality measure per kind and the cost, all
# rendered through one LV2 host (bench/quality/Lv2Render.cpp) and measured by
# bench/quality/analysis.py, whose own checks run first. bench/README.md, "Quality beside cost".
#
#   scripts/bench-quality.sh [build dir] [kinds, e.g. drive,reverb]
#
# The peers and their settings are the timing harness's peers.conf ($LV2BENCH_SRC, default
# ../shared/bench/lv2bench beside the repository). Result: <build dir>/bench-quality/<date>.md.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(cd "${1:-build}" && pwd)"
KINDS="${2:-drive,reverb,delay,pitch,chorus,tape}"
SRC="${LV2BENCH_SRC:-$here/../shared/bench/lv2bench}"
# Debian's interpreter: numpy is its package (scripts/bench-setup.sh).
PYTHON=/usr/bin/python3

bash "$here/scripts/bench-setup.sh"
renderer="$BUILD_DIR/bench/kesto_lv2render"
bundle="$BUILD_DIR/KESTO_artefacts/Release/LV2/KESTO.lv2"
for need in "$renderer" "$bundle"; do
  [ -e "$need" ] || { echo "missing $need (build the kesto_lv2render and KESTO_LV2 targets)" >&2; exit 1; }
done
"$PYTHON" -m unittest discover -s "$here/bench/quality" -p 'test_*.py' -q

out="$BUILD_DIR/bench-quality"
mkdir -p "$out"
# The bundle is copied aside, so that a build during the run changes nothing.
plugins="$out/plugin"
rm -rf "$plugins" && mkdir -p "$plugins" && cp -r "$bundle" "$plugins/"
# Debian's Rubber Band R3 is reachable only through the timing harness's overlay, when a
# timing run (scripts/run-lv2bench.sh) has built it.
path="$plugins"
[ -d "$BUILD_DIR/lv2bench/overlay" ] && path="$path:$BUILD_DIR/lv2bench/overlay"
result="$out/$(date +%Y%m%d-%H%M%S).md"
LV2_PATH="$path:/usr/lib/lv2" nice "$PYTHON" "$here/bench/quality/quality.py" \
  "$renderer" "$SRC/peers.conf" "$out/work" --kinds "$KINDS" | tee "$result"
echo "table: $result"
