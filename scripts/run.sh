#!/usr/bin/env bash
# Sets up the machine, builds the client (Release) and runs it inside the test connection
# server, which stands in for the maker's server side. Extra arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=5G
cmake --preset default
cmake --build build/default -j "$(nproc)" --target client
# Without a display the window is drawn off screen.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
exec testing/connection-server run -- "$PWD/build/default/applications/client/client" "$@"
