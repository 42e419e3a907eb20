#!/usr/bin/env bash
# Installs the Debian packages KESTO needs to build, test and run. Idempotent:
# does nothing when every package is already present.
set -euo pipefail

PACKAGES=(
  # the build: compilers (GCC for `make`, clang for `make test-clang`), CMake, Ninja, ccache
  build-essential clang cmake ninja-build ccache pkg-config make
  # JUCE and the system libraries its modules and KESTO link (audio devices, fonts, X11, GL,
  # FLAC, PNG, JPEG, zlib)
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev
  libxrender-dev libgl-dev
  libflac-dev libpng-dev libjpeg-dev zlib1g-dev
  # kesto-render reads its inputs with libsndfile and measures loudness with libebur128
  libsndfile1-dev
  # the tests and benchmarks: GoogleTest, Google Benchmark, libebur128 (also the loudness
  # meter's reference), a virtual display with Mesa's software OpenGL for the window tests
  libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
  xvfb xauth libgl1-mesa-dri
  # the scripted session test drives the editor's window from outside with X pointer and keys;
  # the VST3 editor test moves the X pointer itself (XTEST)
  xdotool libxtst-dev
  # the editor's idle CPU in make bench: python3 writes the app's settings file, xwininfo
  # reports its window
  python3 x11-utils
  # the LV2 plug-in's entry point (LV2 headers) and its tests: a lilv host of the tests' own,
  # lv2info/lv2ls for a look by hand
  lv2-dev liblilv-dev lilv-utils
  # the end-to-end tests: a JACK server (dummy backend) and jalv to host the LV2
  jackd2 jalv
  # make docs-shots: the README's pictures, shrunk losslessly
  optipng
  # the manual pages, written from kesto-render's --help; the Debian package (make package:
  # dpkg-shlibdeps, file) and its tests: lintian, the desktop entry's and the AppStream
  # metadata's validators, man, bash completion
  help2man dpkg-dev file lintian desktop-file-utils appstream man-db bash-completion
  # the plug-in validator's build (make validate): its LADSPA and Ogg Vorbis dependencies
  ladspa-sdk libvorbis-dev
)

exec bash "$(dirname "$0")/apt-install.sh" "${PACKAGES[@]}"
