#!/usr/bin/env bash
# Runs every test with ctest (or those that further ctest arguments pick, e.g. -LE editor);
# without a display, the run goes under Xvfb.
set -euo pipefail
BUILD_DIR="${1:-build}"
JOBS="$(nproc)"
cmd=(ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 900 "${@:2}")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1200x24" "${cmd[@]}"
else
  exec "${cmd[@]}"
fi
