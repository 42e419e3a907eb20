#!/usr/bin/env bash
# The Debian package and the desktop files, as a user meets them:
#   check-package.sh deb BUILD_DIR CONFIG VERSION LV2_URI
#     builds the package with CPack into a scratch folder, lists it, extracts it into a scratch
#     root and runs it from there (kesto-render's help and a render, the LV2 found by lv2ls, the
#     VST3's shared object loaded, the app's window and its icon), validates the desktop entry
#     and the AppStream metadata, and runs lintian: no error, and no warning but the ones kept below
#   check-package.sh install BUILD_DIR SOURCE_DIR
#     `make install`'s two layouts: per user (~/.local/share...) and under a prefix
#     (PREFIX/share...) get the desktop entry starting the installed app, the icons as rendered
#     from the committed SVG, the metadata, the manual pages and the completion
#   check-package.sh docs BUILD_DIR RENDER COMPLETION
#     the manual pages render with man, kesto-render's lists every option of its --help, and
#     the bash completion completes options and preset names
set -euo pipefail
# (A pipe into grep lets grep read to the end, never grep -q: under pipefail a writer killed by
# grep's early exit would fail the check.)
what=$1 build=$2

work=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Lintian warnings this package keeps, each with its reason. Any other warning fails.
# None today. (At the info level, not shown by default: the framework's strings trip the
# spelling check, "EXPERIM." is the randomiser's Spanish label, and the build uses neither
# -D_FORTIFY_SOURCE nor -z now.)
KEPT_WARNINGS=()

if [ "$what" = deb ]; then
  config=$3 version=$4 uri=$5
  for tool in dpkg-deb lintian desktop-file-validate appstreamcli lv2ls python3 xdotool xprop; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
  done

  # Build
  (cd "$build" && cpack -G DEB -C "$config" -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
  deb="$work/out/kesto_${version}_amd64.deb"
  [ -f "$deb" ] || { ls "$work/out"; fail "no $deb"; }

  # What it holds: everything under /usr, each piece where the desktop looks for it.
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' >"$work/contents"
  if grep -v -e '^/$' -e '^/usr$' -e '^/usr/' "$work/contents"; then fail "files outside /usr"; fi
  id=org.orvane.kesto
  expected=(
    /usr/bin/KESTO /usr/bin/kesto-render
    /usr/lib/lv2/KESTO.lv2/manifest.ttl
    /usr/lib/vst3/KESTO.vst3/Contents/x86_64-linux/KESTO.so
    /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/$id.svg
    /usr/share/man/man1/kesto-render.1.gz /usr/share/man/man1/KESTO.1.gz
    /usr/share/bash-completion/completions/kesto-render
    /usr/share/doc/kesto/copyright /usr/share/doc/kesto/changelog.gz
  )
  for size in 16 22 24 32 48 64 128 256 512; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
  done
  for path in "${expected[@]}"; do
    grep -qx -- "$path" "$work/contents" || fail "the package lacks $path"
  done

  # Its control fields: the project's version, the section, and dependencies dpkg-shlibdeps
  # found in the binaries (the libraries they link).
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = kesto ] || fail "package name $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "version $(field Version), project() says $version"
  [ "$(field Section)" = sound ] || fail "section $(field Section)"
  depends=$(field Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//')
  for lib in libc6 libstdc++6 libsndfile1 libebur128-1 libfreetype6 libasound2 libgl1 libx11-6 libxrandr2; do
    grep -qx -- "$lib" <<<"$depends" || fail "Depends lacks $lib: $(field Depends)"
  done
  [ -n "$(field Description)" ] || fail "no description"

  # Run from a scratch root.
  root="$work/root"
  dpkg-deb -x "$deb" "$root"
  render="$root/usr/bin/kesto-render"
  "$render" --help | grep '^Usage: kesto-render' >/dev/null || fail "kesto-render --help from the package"
  python3 - "$work/in.wav" <<'EOF'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 220 * i / 48000)))
                           for i in range(24000)))
EOF
  report=$(HOME="$work/home" "$render" "$work/in.wav" --preset "Voz espacial" --tail 1 --report -o "$work/out.wav")
  [ -s "$work/out.wav" ] || fail "the packaged kesto-render wrote nothing"
  python3 - "$report" <<'EOF' || fail "render report: $report"
import json, sys
r = json.loads(sys.argv[1])
assert r["seconds"] > 1.4 and r["outputPeakDbfs"] is not None and r["outputPeakDbfs"] > -40, r
EOF

  LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -x "$uri" >/dev/null || fail "lv2ls does not find $uri in the package"
  LV2_PATH="$root/usr/lib/lv2" lv2info "$uri" | grep "Bundle:.*$root/usr/lib/lv2/KESTO.lv2" >/dev/null ||
    fail "lv2info finds $uri elsewhere"

  so="$root/usr/lib/vst3/KESTO.vst3/Contents/x86_64-linux/KESTO.so"
  python3 - "$so" <<'EOF' || fail "the VST3 shared object does not load"
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
assert lib.GetPluginFactory, "no GetPluginFactory"
EOF
  for binary in "$root/usr/bin/KESTO" "$render" "$so"; do
    if ldd "$binary" | grep 'not found'; then fail "$binary needs a library that is not there"; fi
  done

  # The packaged app opens its window with KESTO's icon for the window manager: the 128 px
  # logo tile (transparent border, dark tile, the accent chevron and dot).
  [ -n "${DISPLAY:-}" ] || fail "no display for the app (run under xvfb-run)"
  HOME="$work/home" "$root/usr/bin/KESTO" >"$work/app.log" 2>&1 &
  app=$!
  # Other tests' windows come and go on the same display, and a search that meets one
  # vanishing stops with an X error: search again until the app's window is there.
  window=
  for _ in $(seq 120); do
    window=$(xdotool search --pid "$app" --name '^KESTO$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] && xprop -id "$window" -notype 32c _NET_WM_ICON >"$work/icon" || true
  kill "$app"; wait "$app" 2>/dev/null || true
  [ -n "$window" ] || { cat "$work/app.log"; fail "the packaged app opened no window"; }
  python3 - "$work/icon" <<'EOF' || fail "the window's icon: $(head -c 200 "$work/icon")"
import sys
v = [int(t) for t in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
w, h, px = v[0], v[1], v[2:]
assert (w, h) == (128, 128) and len(px) == w * h, (w, h, len(px))
argb = lambda x, y: px[y * w + x]
def near(c, rgb, tol=24):
    return c >> 24 == 255 and all(abs(((c >> s) & 255) - e) <= tol for s, e in zip((16, 8, 0), rgb))
assert argb(2, 2) >> 24 == 0, "corner not transparent"
assert near(argb(64, 60), (0x1f, 0x1c, 0x24)), hex(argb(64, 60))   # the tile between the arms
assert near(argb(64, 86), (0xd9, 0xb9, 0x7a)), hex(argb(64, 86))   # the chevron's point
assert near(argb(64, 34), (0xd9, 0xb9, 0x7a)), hex(argb(64, 34))   # the dot
EOF

  desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
  grep -qx "Exec=/usr/bin/KESTO" "$root/usr/share/applications/$id.desktop" || fail "the desktop entry's command"
  appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

  # Lintian: no error; warnings only the kept ones.
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  cat "$work/lintian.log"
  if grep '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi
  while read -r tag; do
    kept=false
    for k in "${KEPT_WARNINGS[@]}"; do [ "$tag" = "$k" ] && kept=true; done
    $kept || fail "lintian warning not kept: $tag"
  done < <(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$work/lintian.log" | sort -u)
  echo "package ok: $(basename "$deb"), $(wc -l <"$work/contents") paths"

elif [ "$what" = install ]; then
  source_dir=$3
  id=org.orvane.kesto
  KESTO_INSTALL_LAYOUT=user cmake --install "$build" --prefix "$work/home" >/dev/null
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  for layout in "$work/home/.local/bin $work/home/.local/share" "$work/prefix/bin $work/prefix/share"; do
    read -r bin share <<<"$layout"
    for path in "$bin/KESTO" "$bin/kesto-render" "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml" \
                "$share/icons/hicolor/scalable/apps/$id.svg" "$share/man/man1/kesto-render.1.gz" \
                "$share/man/man1/KESTO.1.gz" "$share/bash-completion/completions/kesto-render"; do
      [ -f "$path" ] || fail "make install left out $path"
    done
    desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate ($share)"
    grep -qx "Exec=$bin/KESTO" "$share/applications/$id.desktop" || fail "the desktop entry does not start $bin/KESTO"
    # Every theme size holds a picture of that size (the PNG header's width and height).
    for size in 16 22 24 32 48 64 128 256 512; do
      png="$share/icons/hicolor/${size}x${size}/apps/$id.png"
      [ "$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')" = "$size $size" ] ||
        fail "$png is not ${size}x${size}"
    done
  done
  [ -d "$work/home/.lv2/KESTO.lv2" ] && [ -d "$work/home/.vst3/KESTO.vst3" ] || fail "per-user plug-in folders"
  # The committed SVG is what the icon script writes from the header's logo geometry.
  python3 "$source_dir/tools/icon/make_icons.py" --svg-only | cmp - "$source_dir/resources/icons/kesto.svg" ||
    fail "resources/icons/kesto.svg differs from tools/icon/make_icons.py's (rerun it)"
  echo "install ok"

elif [ "$what" = docs ]; then
  render=$3 completion=$4
  # Both pages render without a groff warning; kesto-render's names every option of --help.
  for page in "$build/package-files/KESTO.1.gz" "$build/package-files/kesto-render.1.gz"; do
    warnings=$(MANWIDTH=100 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  done
  MANWIDTH=100 man -l "$build/package-files/kesto-render.1.gz" 2>/dev/null | col -b >"$work/page"
  for section in SYNOPSIS DESCRIPTION OPTIONS REPORT "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" "$work/page" || fail "the manual page lacks $section"
  done
  options=$("$render" --help | tr -s ' ,' '\n' | grep -x -E -- '--?[a-z][a-z-]*' | sort -u)
  [ "$(wc -l <<<"$options")" -ge 14 ] || fail "too few options read from --help: $options"
  for option in $options; do
    grep -q -- "$option" "$work/page" || fail "the manual page lacks $option"
  done

  # The completion, as bash runs it on Tab (COMP_WORDS/COMP_CWORD), with the program's
  # presets (a scratch HOME: the factory presets only).
  HOME="$work/home" bash --norc --noprofile -c '
    source "$1"; render=$2
    complete -p kesto-render | grep -q -- "-F _kesto_render" || { echo "FAIL: not registered"; exit 1; }
    ask() { COMP_WORDS=("$render" "$@"); COMP_CWORD=$(($# )); COMPREPLY=(); _kesto_render 2>/dev/null
            printf "%s\n" "${COMPREPLY[@]}"; }
    [ "$(ask --pre)" = "--preset" ] || { echo "FAIL: --pre gives: $(ask --pre)"; exit 1; }
    [ "$(ask --preset "Voz e")" = "Voz espacial" ] || { echo "FAIL: --preset Voz e gives: $(ask --preset "Voz e")"; exit 1; }
    [ "$(ask --preset "\"Voz e")" = "Voz espacial" ] || { echo "FAIL: a quoted name gives: $(ask --preset "\"Voz e")"; exit 1; }
    [ "$(ask --preset "" | grep -c .)" -ge 12 ] || { echo "FAIL: not every factory preset: $(ask --preset "")"; exit 1; }
    [ "$(ask --format f)" = flac ] || { echo "FAIL: --format f"; exit 1; }
    cd "$3" && touch take1.wav take2.flac && mkdir -p renders
    [ "$(ask ta | sort | tr "\n" " ")" = "take1.wav take2.flac " ] || { echo "FAIL: files: $(ask ta)"; exit 1; }
    [ "$(ask take1.wav -o re)" = renders ] || { echo "FAIL: -o re gives: $(ask take1.wav -o re)"; exit 1; }
  ' _ "$completion" "$render" "$work" || fail "bash completion"
  echo "docs ok"
else
  fail "unknown check $what"
fi
