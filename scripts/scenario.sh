#!/usr/bin/env bash
# Sets up the machine, builds the client and its end-to-end test program (the test build, with
# AddressSanitizer and UndefinedBehaviorSanitizer, which `scripts/test.sh` builds as well), and
# runs one support case from end to end inside the test connection server: the client as an
# unattended remote host, a supporter's and a customer's process. Each step is printed as it
# passes ("step 3 passed: …"); the exit status is 0 once all eight have passed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# ccache hits across checkouts in different folders
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=5G
# a failed check of undefined behaviour stops on an illegal instruction: report it with its stack
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:handle_sigill=1}"
cmake --preset ci
cmake --build build/ci -j "$(nproc)" --target client client_e2e
# The client's window, if any, is drawn off screen; the remote host gets an X display of its own.
export QT_QPA_PLATFORM=offscreen
exec testing/connection-server run -- "$PWD/build/ci/applications/client/client_e2e" \
    --gtest_filter='SupportCaseE2E.*' "$@"
