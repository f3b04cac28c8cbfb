#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Exits non-zero when any step or test fails. Prints how long each phase
# took and what the compiler cache served.
set -euo pipefail
cd "$(dirname "$0")/.."

phases=()
phase_start=$SECONDS
phase_done() {
  phases+=("$1 $((SECONDS - phase_start)) s")
  phase_start=$SECONDS
}
report() {
  local status=$?
  echo "== times: ${phases[*]:-none} (on $(nproc) cores)"
  if command -v ccache >/dev/null; then ccache -s | sed -n '1,12p'; fi
  return $status
}
trap report EXIT

bash scripts/setup.sh
phase_done "set-up"

# The build and the tests use Debian's python3, whose packages the set-up installs, not an
# interpreter a version manager may put first on the path: its shims cost half a second of
# processor time per start, and the tests start Python some hundreds of times.
export PATH="/usr/bin:$PATH"

# ccache hits across checkouts in different folders
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=5G
# a failed check of undefined behaviour stops on an illegal instruction: report it with its stack
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:handle_sigill=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

jobs=$(nproc)
if command -v ccache >/dev/null; then
  # An empty cache can serve nothing, so ccache need not preprocess each batch to look it up
  # (2 s of processor time per compile, about 10 minutes of a cold run): it takes the headers
  # from the compiler's dependency file. A cache with entries keeps the preprocessed look-up,
  # the only one by which a batch of another checkout hits (a batch names its sources by their
  # absolute paths).
  if [ "$(ccache --print-stats | awk '$1 == "files_in_cache" { print $2 }')" = 0 ]; then
    export CCACHE_DEPEND=true
  fi
  # the statistics printed at the end are this run's own
  ccache -z >/dev/null
fi
cmake --preset ci
phase_done "configure"
cmake --build build/ci -j "$jobs"
phase_done "build"
if ! ctest --test-dir build/ci --output-on-failure -j "$jobs" --timeout 600; then
  python3 scripts/failed_test_output.py build/ci/Testing/Temporary/LastTest.log || true
  exit 1
fi
phase_done "tests"
