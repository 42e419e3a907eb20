#!/usr/bin/env bash
# Runs the benchmarks (median of repeated runs) from a Release build, then measures the
# editor's idle CPU in the standalone app.
set -euo pipefail
BUILD_DIR="${1:-build}"
BIN="$BUILD_DIR/bench/kesto_bench"
if [ ! -x "$BIN" ]; then echo "no benchmarks built" >&2; exit 1; fi
run=("$BIN" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "${@:2}")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1200x24" "${run[@]}"
else
  "${run[@]}"
fi
# A filtered run (extra arguments) times only the benchmarks it names.
if [ $# -le 1 ]; then
  bash "$(dirname "$0")/../bench/editor/editor-cpu.sh" "$BUILD_DIR"
fi
