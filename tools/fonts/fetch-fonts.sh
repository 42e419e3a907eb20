#!/usr/bin/env bash
# Fetches the four static TTFs of the skin from npm and copies them, with their
# licence texts, into resources/fonts/ under the names the resource bundle uses.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../../resources/fonts"
mkdir -p "$out"

cd "$here"
npm install --no-audit --no-fund --silent

bricolage="node_modules/@expo-google-fonts/bricolage-grotesque"
mono="node_modules/@expo-google-fonts/jetbrains-mono"

cp "$bricolage/800ExtraBold/BricolageGrotesque_800ExtraBold.ttf" "$out/BricolageGrotesque-ExtraBold.ttf"
cp "$bricolage/700Bold/BricolageGrotesque_700Bold.ttf"           "$out/BricolageGrotesque-Bold.ttf"
cp "$mono/400Regular/JetBrainsMono_400Regular.ttf"               "$out/JetBrainsMono-Regular.ttf"
cp "$mono/600SemiBold/JetBrainsMono_600SemiBold.ttf"             "$out/JetBrainsMono-SemiBold.ttf"

cp "$bricolage/LICENSE_FONT" "$out/OFL-BricolageGrotesque.txt"
cp "$mono/LICENSE_FONT"      "$out/OFL-JetBrainsMono.txt"

echo "Fonts written to $(cd "$out" && pwd)"
