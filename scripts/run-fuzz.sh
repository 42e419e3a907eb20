#!/usr/bin/env bash
# The fuzz campaign: the mutation driver over states and preset files in a sanitizer build.
# Usage: run-fuzz.sh <build dir> [inputs per target] [seed]
set -euo pipefail
BUILD_DIR="${1:-build-asan}"
INPUTS="${2:-1000000}"
SEED="${3:-1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}"
cd "$BUILD_DIR/tests"
for target in state preset; do
  ./kesto_fuzz --target "$target" --inputs "$INPUTS" --seed "$SEED"
done
