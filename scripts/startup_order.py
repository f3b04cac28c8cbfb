#!/usr/bin/env python3
"""Writes the list of the client's own functions that its start runs up to ONLINE.

The release build links the client with its functions in this order (lld's
--symbol-ordering-file), so that the code a start runs sits together and the rest stays on disk.
Each of eight starts of a release client runs under callgrind inside the test connection server,
on an X display of its own, in the environment of the start-up benchmark, as the first start of
a new installation (restarts ran none of the client's functions that a first start did not), and
callgrind is told to write what it counted at the line "connection to the server: ONLINE". The
functions of the client's own file in any of the eight records are the list, sorted, mangled,
one a line.

The list varies from run to run, as each start runs some dozens of functions the others do not
(among them the connection's reads and writes, the random source's and the memory pools'): two
runs of this script differ by a few dozen names. A list made from an older build still links:
names that are gone are passed over. A function the list lacks only costs memory: it keeps its
place among the others, and a start that runs it brings its stretch of code in again (the
start-up benchmark's peak resident memory shows it). Make the list anew after changes to what
the start runs, from a release build of the same compiler. It needs Xvfb and valgrind, which
scripts/setup.sh does not install (apt-get install valgrind):

usage: scripts/startup_order.py [CLIENT [LIST]]
    (default build/default/applications/client/client, applications/client/startup-order.txt)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ONLINE = "connection to the server: ONLINE"
ONLINE_WAIT_S = 180
STARTS = 8


def ran_functions(record, program):
    """The functions of the program's file that the callgrind record saw run.

    Callgrind names each file ("ob=") and function ("fn=") once with its number in brackets and
    later by the number alone; "cob=" and "cfn=" name the called ones the same way."""
    files, functions, current, seen = {}, {}, None, {}

    def named(table, text):
        found = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not found:
            return text
        if found.group(2) is not None:
            table[found.group(1)] = found.group(2)
        return table.get(found.group(1), "")

    for line in record:
        line = line.rstrip("\n")
        if line.startswith("ob="):
            current = named(files, line[3:])
        elif line.startswith("cob="):
            named(files, line[4:])
        elif line.startswith("fn="):
            function = named(functions, line[3:])
            if current == program:
                seen.setdefault(re.sub(r"'\d+$", "", function), None)  # callgrind's cycle marks
        elif line.startswith("cfn="):
            named(functions, line[4:])
    return [name for name in seen if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.$]*", name)]


def display(folder):
    """An Xvfb of its own and its display name."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, cwd=folder)
    os.close(write)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    if not number:
        server.kill()
        sys.exit("startup_order.py: Xvfb gave no display")
    return server, ":" + number


def environment(folder, display_name):
    """The start-up benchmark's environment: no session bus, no accessibility bridge, no GLX,
    a home, runtime, configuration and shared folder of the run's own."""
    env = dict(os.environ)
    for name in ("home", "runtime", "config", "shared"):
        os.makedirs(os.path.join(folder, name), mode=0o700)
    env.update(HOME=os.path.join(folder, "home"), DISPLAY=display_name, QT_QPA_PLATFORM="xcb",
               DBUS_SESSION_BUS_ADDRESS="disabled:", QT_ACCESSIBILITY="0",
               QT_XCB_GL_INTEGRATION="none", XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               MELKO_SHARED_ROOT=os.path.join(folder, "shared"))
    return env


def record_to_online(client, folder):
    """The path of callgrind's record of one start of the client up to ONLINE."""
    server, display_name = display(folder)
    record = os.path.join(folder, "callgrind.out")
    program = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no", "--dump-instr=no",
                                "--callgrind-out-file=" + record, client],
                               env=environment(folder, display_name), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, cwd=folder)
    stall = threading.Timer(ONLINE_WAIT_S, program.kill)
    stall.start()
    try:
        for line in program.stdout:
            if ONLINE in line:
                # Answers once the record is written.
                subprocess.run(["callgrind_control", "--dump", str(program.pid)], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                return record + ".1"
        sys.exit("startup_order.py: the client did not reach ONLINE")
    finally:
        stall.cancel()
        program.terminate()
        program.wait()
        server.terminate()
        server.wait()


def main(arguments):
    client = os.path.abspath(arguments[0] if arguments
                             else os.path.join(ROOT, "build/default/applications/client/client"))
    target = os.path.abspath(arguments[1] if len(arguments) > 1
                             else os.path.join(ROOT, "applications/client/startup-order.txt"))
    for tool in ("valgrind", "callgrind_control", "Xvfb"):
        if shutil.which(tool) is None:
            sys.exit(f"startup_order.py: {tool} is not installed; scripts/setup.sh installs Xvfb,"
                     " valgrind not (apt-get install valgrind)")
    if "MELKO_TEST_SERVER" not in os.environ:
        return subprocess.call([os.path.join(ROOT, "testing/connection-server"), "run", "--",
                                sys.executable, os.path.abspath(__file__), client, target])
    functions = set()
    for _ in range(STARTS):
        with tempfile.TemporaryDirectory(prefix="startup_order.") as folder:
            with open(record_to_online(client, folder), errors="replace") as record:
                functions.update(ran_functions(record, os.path.realpath(client)))
    functions = sorted(functions)
    with open(target, "w") as out:
        out.writelines(name + "\n" for name in functions)
    print(f"{len(functions)} functions written to {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
