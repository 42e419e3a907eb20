#!/usr/bin/env bash
# Installs what the icon renderer needs (an SVG rasteriser and a PNG optimiser). Idempotent;
# not part of the normal build, which uses the committed icons.
set -euo pipefail

PACKAGES=(librsvg2-bin optipng)

exec bash "$(dirname "$0")/../../scripts/apt-install.sh" "${PACKAGES[@]}"
