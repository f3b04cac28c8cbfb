#!/usr/bin/env python3
"""Benchmark: an SSH session through the tunnel client (test gateway on loopback, no proxy) beside
a direct SSH connection to the same sshd, measured before and after the tunnel (the better of the
two counts), with the default polling, with the fast-send interval at 0 and with both intervals at
their least. Reports throughput in both directions as the slope between a transfer of at least
16 MiB and one of at least 256 MiB (so that the session's start-up drops out; a middle transfer
must lie near the line through the two), the tunnel client's own CPU time per MiB (all its
threads), and the round-trip latency of small messages, each as tunnel / direct.

Usage: ssh_tunnel_bench.py <tunnelclient program> [smaller MiB, at least 16]"""
import os
import subprocess
import sys
import time

from peers import Peers

ROUND_TRIPS = 50
LEAST_SMALL_MIB = 16  # below this a one-off start-up step of the session skews the slope
LEAST_LARGE_MIB = 256
LINE_TOLERANCE = 0.2  # the middle transfer's time may miss the line by this share of the spread


def process_cpu_seconds(pid):
    """User and system time of a process, all threads, from /proc."""
    if pid is None:
        return 0.0
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def timed(peers, port, remote_command, stdin=subprocess.DEVNULL):
    start = time.monotonic()
    subprocess.run(peers.ssh_command(port, remote_command), stdin=stdin, stdout=subprocess.DEVNULL,
                   env=peers.environment, check=True)
    return time.monotonic() - start


def best_time(peers, port, remote_command, source=None, runs=3):
    """The shortest of a few sessions: the least disturbed by other work on the machine."""
    best = None
    for _ in range(runs):
        if source:
            with open(source, "rb") as data:
                elapsed = timed(peers, port, remote_command, data)
        else:
            elapsed = timed(peers, port, remote_command)
        best = elapsed if best is None else min(best, elapsed)
    return best


def session_seconds(peers, port, direction, mib):
    count = mib * 1024 * 1024
    if direction == "down":
        return best_time(peers, port, "head -c %d /dev/zero" % count)
    source = peers.path("bench-%d.bin" % mib)
    if not os.path.exists(source):
        with open(source, "wb") as data:
            data.truncate(count)  # a sparse file: reading it costs the sender nothing
    return best_time(peers, port, "cat > /dev/null", source)


def slope(peers, port, direction, mib, pid):
    """(MiB/s, CPU seconds of the tunnel client per MiB) as the slope between a transfer of mib
    and one of at least 256 MiB; None when the middle transfer is not near the line."""
    large_mib = max(LEAST_LARGE_MIB, 16 * mib)
    middle_mib = (mib + large_mib) // 2
    cpu_before = process_cpu_seconds(pid)
    small = session_seconds(peers, port, direction, mib)
    cpu_small = process_cpu_seconds(pid)
    middle = session_seconds(peers, port, direction, middle_mib)
    cpu_middle = process_cpu_seconds(pid)
    large = session_seconds(peers, port, direction, large_mib)
    cpu_large = process_cpu_seconds(pid)
    spread = max(large - small, 1e-6)
    expected_middle = small + spread * (middle_mib - mib) / (large_mib - mib)
    if abs(middle - expected_middle) > LINE_TOLERANCE * spread:
        print("refused: %s times %.2f, %.2f, %.2f s for %d, %d, %d MiB are not near a line" % (
            direction, small, middle, large, mib, middle_mib, large_mib), file=sys.stderr)
        return None
    # Each size ran three times: CPU per MiB from the large sessions beside the small ones.
    cpu_per_mib = ((cpu_large - cpu_middle) - (cpu_small - cpu_before)) / (3 * (large_mib - mib))
    return (large_mib - mib) / spread, cpu_per_mib


def throughput(peers, port, mib, pid):
    return slope(peers, port, "up", mib, pid), slope(peers, port, "down", mib, pid)


def round_trip_ms(peers, port):
    """Mean time for one line to come back from a remote 'cat' in an open session."""
    session = subprocess.Popen(peers.ssh_command(port, "cat"), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               env=peers.environment, bufsize=0)
    session.stdin.write(b"warm-up\n")
    session.stdout.readline()
    start = time.monotonic()
    for i in range(ROUND_TRIPS):
        session.stdin.write(b"ping %d\n" % i)
        session.stdout.readline()
    elapsed = time.monotonic() - start
    session.stdin.close()
    session.wait()
    return elapsed * 1000 / ROUND_TRIPS


def measure(peers, port, mib, pid=None):
    up, down = throughput(peers, port, mib, pid)
    return {"up": up, "down": down, "round trip ms": round_trip_ms(peers, port)}


def faster(first, second):
    """The better of two measurements of the same peer: a slope refused in one may come from the other."""
    best = {}
    for direction in ("up", "down"):
        slopes = [result[direction] for result in (first, second) if result[direction] is not None]
        best[direction] = max(slopes, key=lambda slope: slope[0]) if slopes else None
    best["round trip ms"] = min(first["round trip ms"], second["round trip ms"])
    return best


def rate(result):
    return "%14s" % ("refused" if result is None else "%.2f" % result[0])


def ratio(result, reference):
    if result is None or reference is None:
        return "%14s" % "-"
    return "%13.3fx" % (result[0] / reference[0])


def main():
    binary = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else LEAST_SMALL_MIB
    if mib < LEAST_SMALL_MIB:
        print("refused: the smaller transfer must be at least %d MiB" % LEAST_SMALL_MIB, file=sys.stderr)
        return 2
    with Peers() as peers:
        peers.start_sshd()
        gateway = peers.start_gateway()
        # Direct SSH before and after the tunnel, its better figures the reference: on a busy
        # machine one measurement of it alone may fall in a slow spell and flatter the tunnel.
        direct_before = measure(peers, peers.ssh_port, mib)
        results = {"direct": None}
        # The middle row keeps the minimal poll interval and only lets new bytes skip any wait:
        # what the default fast-send interval costs beside what the poll interval costs.
        variants = (("tunnel, default polling", []), ("tunnel, --fastSend 0", ["--fastSend", "0"]),
                    ("tunnel, --minPoll 1 --fastSend 0", ["--minPoll", "1", "--fastSend", "0"]))
        for name, flags in variants:
            client, port = peers.start_tunnel_client(binary, "http://127.0.0.1:%d" % gateway, peers.ssh_port, flags,
                                                     log_level=3)
            results[name] = measure(peers, port, mib, client.pid)
            client.terminate()
            client.wait()
        results["direct"] = faster(direct_before, measure(peers, peers.ssh_port, mib))
    direct = results["direct"]
    print("%-36s %14s %14s %14s %14s %14s" % ("SSH over loopback (slope from %d MiB)" % mib, "upload MiB/s",
                                               "download MiB/s", "round trip ms", "up CPU ms/MiB",
                                               "down CPU ms/MiB"))
    for name, values in results.items():
        cpu = ["%14s" % ("-" if name == "direct" or values[d] is None else "%.2f" % (1000 * values[d][1]))
               for d in ("up", "down")]
        print("%-36s %s %s %14.2f %s %s" % (name, rate(values["up"]), rate(values["down"]),
                                            values["round trip ms"], cpu[0], cpu[1]))
        if name != "direct":
            print("%-36s %s %s %13.1fx" % ("  ratio tunnel / direct", ratio(values["up"], direct["up"]),
                                           ratio(values["down"], direct["down"]),
                                           values["round trip ms"] / direct["round trip ms"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
