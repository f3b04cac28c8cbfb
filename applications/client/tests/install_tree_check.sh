#!/bin/sh
# Installs the build tree given as $1 into a temporary prefix and checks the installation: the
# program, "watchrun" and the SFTP server program in bin/, the VNC server program at
# "../Helpers/quvvncserver" from the program's folder, and no library of the program or its
# helpers left unresolved.
set -eu
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
status=0
for program in bin/client bin/watchrun bin/dropbear Helpers/quvvncserver; do
    if [ ! -x "$prefix/$program" ]; then
        echo "missing: $program"
        status=1
        continue
    fi
    if ldd "$prefix/$program" | grep -q "not found"; then
        echo "unresolved libraries of $program:"
        ldd "$prefix/$program" | grep "not found"
        status=1
    fi
done
[ "$(cd "$prefix/bin/../Helpers" && pwd)" = "$prefix/Helpers" ] || status=1
exit $status
