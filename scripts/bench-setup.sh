#!/usr/bin/env bash
# Installs what the LV2 host benchmark needs (scripts/run-lv2bench.sh): the lilv harness's
# build dependencies and Debian's peer plug-ins that KESTO is timed beside. Idempotent.
set -euo pipefail

PACKAGES=(
  # the lilv host harness
  g++ make pkg-config liblilv-dev lv2-dev lilv-utils python3
  # the quality measures (scripts/bench-quality.sh) analyse the rendered audio with numpy
  python3-numpy
  # the peers, one or more of each kind: drive, tape, chorus, pitch, delay, reverb, crossover
  calf-plugins lsp-plugins-lv2 dragonfly-reverb-lv2 guitarix-lv2 swh-lv2 zam-plugins
  rubberband-lv2 invada-studio-plugins-lv2 mda-lv2 fomp dpf-plugins-lv2 libfftw3-single3
)

exec bash "$(dirname "$0")/apt-install.sh" "${PACKAGES[@]}"
