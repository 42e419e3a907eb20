#!/usr/bin/env bash
# Installs what the skin renderer and the overlay checker need (Blender, Pillow,
# a PNG quantiser). Idempotent; not part of the normal build, which uses the
# committed pictures.
set -euo pipefail

PACKAGES=(blender python3-pil pngquant optipng)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
