#!/usr/bin/env bash
# The tests under sanitizers. `address`: every test through ctest in an ASan + UBSan build (further
# arguments go to ctest). `thread`: the engine and editor tests of a ThreadSanitizer build, each in
# a process of its own as in the normal suite (further arguments go to ctest, e.g. -R HostThreads).
# Usage: run-sanitizers.sh address|thread <build dir> [arguments]
set -euo pipefail
KIND="$1"
BUILD_DIR="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$HERE/sanitizers/ubsan.supp"
case "$KIND" in
  address)
    export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$HERE/sanitizers/lsan.supp:print_suppressions=0"
    # The LV2 in jalv is left out: an ASan plug-in needs the runtime preloaded into jalv, which
    # is not instrumented, and jalv.gtk3 then hangs in GTK's start-up (glibc's gettext lock).
    exec bash "$HERE/run-tests.sh" "$BUILD_DIR" -E '^jack[.]lv2_in_jalv' "${@:3}"
    ;;
  thread)
    export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$HERE/sanitizers/tsan.supp"
    exec bash "$HERE/run-tests.sh" "$BUILD_DIR" -L '^(engine|editor)$' "${@:3}"
    ;;
  *)
    echo "usage: run-sanitizers.sh address|thread <build dir> [arguments]" >&2
    exit 2
    ;;
esac
