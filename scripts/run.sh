#!/usr/bin/env bash
# Sets up the machine, builds the client (Release) with the programs the README names beside it
# (the tunnel client and watchrun) and runs the client inside the test connection server, which
# stands in for the maker's server side. Extra arguments go to the client.
#   --demo [SCRIPT]   the first argument: a scripted supporter opens a support case on that server
#                     first and follows his script (without SCRIPT his default one, see
#                     testing/supporter/src/SupportScript.cpp); the session number to type into
#                     the client is printed before it starts, his events go to
#                     build/default/demo-supporter-events.log.
set -euo pipefail
cd "$(dirname "$0")/.."

# The second stage, inside the test connection server: the client trusts the server's CA as
# the operator's root certificate, so that route detection, the HTTPS tunnel and the web access
# accept the server's HTTPS front. Arguments: the client program, then the client's own arguments.
if [ "${1:-}" = "--inside-test-server" ]; then
    client="$2"
    shift 2
    ca=$(python3 -c 'import json, os; print(json.load(open(os.environ["MELKO_TEST_SERVER"]))["ca_file"])')
    exec "$client" --operatorRootCertificate "$ca" "$@"
fi

server_options=()
targets=(client tunnelclient watchrun)
if [ "${1:-}" = "--demo" ]; then
    shift
    server_options=(--supporter)
    if [ -n "${1:-}" ] && [ "${1#-}" = "$1" ]; then
        server_options+=("$(realpath "$1")")
        shift
    fi
    targets+=(scripted_supporter)
    export MELKO_SCRIPTED_SUPPORTER="$PWD/build/default/testing/supporter/scripted_supporter"
    export MELKO_SUPPORTER_EVENTS="$PWD/build/default/demo-supporter-events.log"
fi

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=5G
cmake --preset default
cmake --build build/default -j "$(nproc)" --target "${targets[@]}"
if [ -n "${MELKO_SUPPORTER_EVENTS:-}" ]; then
    : > "$MELKO_SUPPORTER_EVENTS"
    echo "The supporter's events: $MELKO_SUPPORTER_EVENTS"
fi
# The client keeps its settings in the all-users store below the shared root; a user who may
# not write the system's one keeps it in the build tree.
system_root=/var/lib/melko
if [ -z "${MELKO_SHARED_ROOT:-}" ] && ! { [ -w "$system_root" ] || { [ ! -e "$system_root" ] && [ -w "$(dirname "$system_root")" ]; }; }; then
    export MELKO_SHARED_ROOT="$PWD/build/default/shared-root"
fi
# Without a display the window is drawn off screen.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
exec testing/connection-server run "${server_options[@]}" -- "$PWD/scripts/run.sh" --inside-test-server \
    "$PWD/build/default/applications/client/client" "$@"
