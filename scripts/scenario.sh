#!/usr/bin/env bash
# Sets up the machine, builds the client and its end-to-end test program, and runs the support
# case from end to end inside the test connection server: the client as an unattended remote
# host, a supporter's and a customer's process. Each step is printed as it passes ("step 3
# passed: …"); the exit status is 0 once all eight have passed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=5G
cmake --preset default
cmake --build build/default -j "$(nproc)" --target client client_e2e
# The client's window, if any, is drawn off screen; the remote host gets an X display of its own.
export QT_QPA_PLATFORM=offscreen
exec testing/connection-server run -- "$PWD/build/default/applications/client/client_e2e" \
    --gtest_filter='SupportCaseE2E.*' "$@"
