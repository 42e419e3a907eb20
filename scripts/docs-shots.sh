#!/usr/bin/env bash
# Draws the README's two pictures with the editor test that makes them (the real skin at scale
# 1.0, music playing), under Xvfb when there is no display, and stores them losslessly shrunk:
#   docs/kesto-window.png      the whole window
#   docs/kesto-bottom-row.png  the LFO, band and output panels
set -euo pipefail
BUILD_DIR="${1:-build}"
shots="$BUILD_DIR/shots"
rm -f "$shots/readme-window.png" "$shots/readme-bottom-row.png"
cmd=("$BUILD_DIR/tests/kesto_tests_editor" --gtest_filter='PlayerView.TheReadmePictures*')
if [ -z "${DISPLAY:-}" ]; then
  cmd=(xvfb-run -a -s "-screen 0 1920x1200x24" "${cmd[@]}")
fi
"${cmd[@]}"
mkdir -p docs
for name in window bottom-row; do
  # A renamed test would run nothing and pass: the pictures must be there.
  [ -f "$shots/readme-$name.png" ] || { echo "the test wrote no $shots/readme-$name.png"; exit 1; }
  cp "$shots/readme-$name.png" "docs/kesto-$name.png"
  optipng -quiet -o2 -strip all "docs/kesto-$name.png"
  echo "docs/kesto-$name.png: $(stat -c %s "docs/kesto-$name.png") bytes"
done
