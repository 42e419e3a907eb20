#!/usr/bin/env bash
# The plug-in validator on the built plug-ins (the ctest label "validation").
#   pluginval.sh build SOURCE_DIR                         builds the validator once, into a cache
#   pluginval.sh run SOURCE_DIR vst3 PATH gui|SEED        validates the VST3 bundle at PATH
#   pluginval.sh run SOURCE_DIR lv2 BUNDLE URI gui|SEED   validates the LV2 bundle with that URI
# gui: strictness 10 with the editor tests; a number: strictness 10 without them, the tests in
# random order from that seed (with the checks that order turns on the validator's own hosting
# left out, each said why below). The validator comes from the shared folder beside the sources
# (KESTO_SHARED_DIR to point elsewhere); without it the test is skipped (exit 77), never passed.
set -euo pipefail
action=$1 source_dir=$2
validator_dir="${KESTO_SHARED_DIR:-$source_dir/../shared}/validators/pluginval"
if [ ! -f "$validator_dir/build.sh" ]; then
  echo "SKIPPED: no validator at $validator_dir (the shared folder beside the sources is absent)"
  exit 77
fi
# Built once, outside any build tree, and kept (the shared folder itself is read-only).
export PLUGINVAL_BUILD_DIR="${PLUGINVAL_BUILD_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/pluginval-1.0.3}"
bin=$(bash "$validator_dir/build.sh")
if [ "$action" = build ]; then
  echo "validator: $bin"
  exit 0
fi

format=$3
if [ "$format" = lv2 ]; then bundle=$4 target=$5 mode=$6; else target=$4 mode=$5; fi
args=(--strictness-level 10 --timeout-ms 300000)
disabled=()
if [ "$mode" = gui ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "SKIPPED: the editor tests need a display (run the tests under Xvfb: scripts/run-tests.sh)"
    exit 77
  fi
else
  args+=(--skip-gui-tests --randomise --random-seed "$mode")
  # Out of its usual place this check reads the validator's own values, not the plug-in's, so
  # it runs only in the fixed order above; tests/vst3 and tests/lv2 check the same restore
  # through hosts without a value cache. It remembers each value before writing a random one
  # and restoring the state saved at its start, then expects the first: when an earlier test
  # (fuzzing, automation, thread safety) left a switch at a value such as 0.5135 (a VST3
  # parameter, an LV2 control port), the state saved holds what it meant (on) and the restore
  # brings exactly 1; the validator expects its own 0.5135 back, which no state of on/off holds.
  disabled+=("Plugin state restoration")
fi
if [ "$format" = vst3 ]; then
  # The framework's VST3 wrapper copies an 8-byte channel list on every process call (two
  # allocations per block, an empty plug-in shows the same): that one check cannot pass for any
  # VST3 built with it. The LV2 runs it in every order.
  disabled+=("Allocations during process")
fi
if [ ${#disabled[@]} -gt 0 ]; then
  args+=(--disabled-tests "$(IFS=,; echo "${disabled[*]}")")
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "$format" = lv2 ]; then
  # The validator finds LV2 plug-ins by URI, only in ~/.lv2 or /usr/lib/lv2.
  mkdir -p "$scratch/.lv2"
  ln -s "$bundle" "$scratch/.lv2/$(basename "$bundle")"
fi
export HOME="$scratch"
log="$scratch/log.txt"
set +e
"$bin" "${args[@]}" --validate "$target" >"$log" 2>&1
status=$?
set -e
grep -E "^(Started validating|Validation started|Strictness|Random seed)|^!!!|FAILED|SUCCESS|ALL TESTS PASSED|Finished validating|Test [0-9]+ failed" "$log" || true
if [ $status -ne 0 ]; then
  echo "--- the validator's log ---"
  cat "$log"
fi
echo "validator exit status: $status"
exit $status
