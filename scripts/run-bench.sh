#!/usr/bin/env bash
# Runs the benchmarks (median of repeated runs) from a Release build.
set -euo pipefail
BUILD_DIR="${1:-build}"
BIN="$BUILD_DIR/bench/kesto_bench"
if [ ! -x "$BIN" ]; then echo "no benchmarks built" >&2; exit 1; fi
run=("$BIN" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "${@:2}")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1200x24" "${run[@]}"
else
  exec "${run[@]}"
fi
