#!/usr/bin/env bash
# The fuzz campaign over the three readers of outside bytes (plug-in states, preset files,
# kesto-render's command line) in a sanitizer build, seeded from real states, presets and
# command lines. `driver`: the mutation driver (any compiler); `libfuzzer`: the libFuzzer
# programs (clang, -DKESTO_LIBFUZZER=ON). Inputs that crash or break a rule are kept in
# <build dir>/tests (fuzz-crash.bin, fuzz-findings*); each one then belongs in the normal tests.
# Usage: run-fuzz.sh driver|libfuzzer <build dir> [inputs per target] [seed]
set -euo pipefail
KIND="$1"
BUILD_DIR="$(cd "${2:-build-asan}" && pwd)"
INPUTS="${3:-1000000}"
SEED="${4:-1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}"
cd "$BUILD_DIR/tests"
for target in state preset options; do
  case "$KIND" in
    driver)
      ./kesto_fuzz --target "$target" --inputs "$INPUTS" --seed "$SEED"
      ;;
    libfuzzer)
      [ -d fuzz-seeds ] || ./kesto_fuzz --write-seeds fuzz-seeds
      mkdir -p "fuzz-corpus/$target"
      echo "== $target: $INPUTS inputs"
      # Absolute paths: the program works in a scratch folder of its own.
      ./kesto_libfuzz_$target -runs="$INPUTS" -seed="$SEED" -print_final_stats=1 \
        -artifact_prefix="$BUILD_DIR/tests/fuzz-findings-$target-" \
        "$BUILD_DIR/tests/fuzz-corpus/$target" "$BUILD_DIR/tests/fuzz-seeds/$target"
      ;;
    *)
      echo "usage: run-fuzz.sh driver|libfuzzer <build dir> [inputs per target] [seed]" >&2
      exit 2
      ;;
  esac
done
