#!/usr/bin/env bash
# Installs what the skin renderer and the overlay checker need (Blender, Pillow,
# a PNG quantiser). Idempotent; not part of the normal build, which uses the
# committed pictures.
set -euo pipefail

PACKAGES=(blender python3-pil pngquant optipng)

exec bash "$(dirname "$0")/../../scripts/apt-install.sh" "${PACKAGES[@]}"
