#!/usr/bin/env bash
# Runs the benchmarks (median of repeated runs) from a Release build, then measures the
# editor's idle CPU and memory, as a user starts it and with the software renderer, in the
# standalone app and inside jalv.gtk3, then times the LV2 beside Dragonfly Room for the targets.
set -euo pipefail
BUILD_DIR="${1:-build}"
BINS=("$BUILD_DIR/bench/kesto_bench" "$BUILD_DIR/bench/kesto_bench_editor")
for bin in "${BINS[@]}"; do
  if [ ! -x "$bin" ]; then echo "no benchmarks built ($bin)" >&2; exit 1; fi
done
for bin in "${BINS[@]}"; do
  run=("$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "${@:2}")
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1200x24" "${run[@]}"
  else
    "${run[@]}"
  fi
done
# A filtered run (extra arguments) times only the benchmarks it names.
if [ $# -le 1 ]; then
  bash "$(dirname "$0")/../bench/editor/editor-cpu.sh" "$BUILD_DIR"
  # The board's targets in a real LV2 host, as ratios within one run: KESTO all six on and all
  # off beside Dragonfly Room and the host's floor, three interleaved passes (a minute; every peer:
  # scripts/run-lv2bench.sh alone).
  LV2BENCH_LABELS='^(null plug-in|Dragonfly Room|KESTO all)' \
    bash "$(dirname "$0")/run-lv2bench.sh" "$BUILD_DIR" 3 -- -b 512 -d 10 -r 5 -w 2 --profile 0
fi
