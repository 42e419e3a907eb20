#!/usr/bin/env bash
# Times KESTO's LV2 build in a real LV2 host (the lilv harness lv2cpubench) beside Debian's peer
# plug-ins, all in one run with interleaved passes, and prints the table and the targets.
#
#   scripts/run-lv2bench.sh [build dir] [passes] [-- extra lv2cpubench options]
#
# Default: build, 2 passes, blocks of 512 at 48 kHz, 5 repetitions of 3 s after 2 s of warm-up.
# The harness is copied from $LV2BENCH_SRC (default ../shared/bench/lv2bench beside the repository,
# read-only there) into <build dir>/lv2bench and built;
# the plug-in bundle is copied aside first, so rebuilding during a run changes nothing.
# LV2BENCH_LABELS, a regular expression, times only the rows whose labels match (run_peers.sh -g).
# Results: <build dir>/lv2bench-results/<date>.csv, .log, .md (table) and -summary.txt.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(cd "${1:-build}" && pwd)"
PASSES="${2:-2}"
shift $(( $# >= 2 ? 2 : $# ))
[ "${1:-}" = "--" ] && shift
extra=("$@")
[ ${#extra[@]} -gt 0 ] || extra=(-b 512 -d 3 -r 5 -w 2 --profile 0)
SRC="${LV2BENCH_SRC:-$here/../shared/bench/lv2bench}"

bash "$here/scripts/bench-setup.sh"
bundle="$BUILD_DIR/KESTO_artefacts/Release/LV2/KESTO.lv2"
[ -d "$bundle" ] || { echo "no LV2 bundle in $BUILD_DIR (build the KESTO_LV2 target)" >&2; exit 1; }

bench="$BUILD_DIR/lv2bench"
rm -rf "$bench" && cp -r "$SRC" "$bench" && chmod -R u+w "$bench"
make -s -C "$bench" >/dev/null
plugins="$BUILD_DIR/lv2bench-plugin"
rm -rf "$plugins" && mkdir -p "$plugins" && cp -r "$bundle" "$plugins/"

# The peers, then KESTO: all six on, all off, and each pedal alone under its peers' kind.
peers="$bench/peers-with-kesto.conf"
grep -v '^ours\b' "$bench/peers.conf" > "$peers"
uri="urn:orvane:kesto"
{
  echo "ours   | KESTO all six on | $uri | p0_on=1 p1_on=1 p2_on=1 p3_on=1 p4_on=1 p5_on=1"
  echo "ours   | KESTO all off | $uri |"
  kinds=(drive tape chorus pitch delay reverb)
  names=(BRASA POLVO MAREA GRAVEDAD REBOTE NIEBLA)
  for p in 0 1 2 3 4 5; do
    echo "${kinds[$p]} | KESTO ${names[$p]} alone | $uri | p${p}_on=1"
  done
} >> "$peers"

results="$BUILD_DIR/lv2bench-results"
mkdir -p "$results"
csv="$results/$(date +%Y%m%d-%H%M%S).csv"
only=()
[ -n "${LV2BENCH_LABELS:-}" ] && only=(-g "$LV2BENCH_LABELS")
LV2_PATH="$plugins" "$bench/run_peers.sh" -f "$peers" -n "$PASSES" -o "$csv" "${only[@]}" -- "${extra[@]}" || true
"$bench/make_table.py" --no-juce -p "$peers" "$csv" > "${csv%.csv}.md"
python3 "$here/scripts/lv2bench-summary.py" "$csv" | tee "${csv%.csv}-summary.txt"
echo "table: ${csv%.csv}.md"
