#!/usr/bin/env python3
"""Benchmark: an SSH session through the tunnel client (test gateway on loopback, no proxy) beside
a direct SSH connection to the same sshd. Reports throughput in both directions (the slope
between two transfer sizes, so that the session's start-up drops out) and the round-trip
latency of small messages, each as tunnel / direct.

Usage: ssh_tunnel_bench.py <tunnelclient program> [MiB]"""
import os
import subprocess
import sys
import time

from peers import Peers

ROUND_TRIPS = 50
MIN_SPREAD_S = 1.0  # the larger transfer takes at least this much longer than the smaller
MAX_MIB = 1024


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


def slope(peers, port, direction, mib):
    """MiB/s as the slope between a transfer of mib and a larger one, grown until the two differ
    by a second: the session's fixed costs (start-up, key exchange, login) drop out."""
    small = session_seconds(peers, port, direction, mib)
    large_mib = 4 * mib
    while True:
        large = session_seconds(peers, port, direction, large_mib)
        if large - small >= MIN_SPREAD_S or large_mib >= MAX_MIB:
            return (large_mib - mib) / max(large - small, 1e-6)
        large_mib *= 4


def throughput(peers, port, mib):
    return slope(peers, port, "up", mib), slope(peers, port, "down", mib)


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


def measure(peers, port, mib):
    up, down = throughput(peers, port, mib)
    return {"upload MiB/s": up, "download MiB/s": down, "round trip ms": round_trip_ms(peers, port)}


def main():
    binary = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    with Peers() as peers:
        peers.start_sshd()
        gateway = peers.start_gateway()
        results = {"direct": measure(peers, peers.ssh_port, mib)}
        for name, flags in (("tunnel, default polling", []), ("tunnel, --minPoll 1 --fastSend 0",
                                                                  ["--minPoll", "1", "--fastSend", "0"])):
            client, port = peers.start_tunnel_client(binary, "http://127.0.0.1:%d" % gateway, peers.ssh_port, flags,
                                                     log_level=3)
            results[name] = measure(peers, port, mib)
            client.terminate()
            client.wait()
    direct = results["direct"]
    print("%-36s %14s %16s %14s" % ("SSH over loopback (slope from %d MiB)" % mib, "upload MiB/s", "download MiB/s",
                                     "round trip ms"))
    for name, values in results.items():
        print("%-36s %14.2f %16.2f %14.2f" % ((name,) + tuple(values.values())))
        if name != "direct":
            print("%-36s %13.3fx %15.3fx %13.1fx" % (
                "  ratio tunnel / direct", values["upload MiB/s"] / direct["upload MiB/s"],
                values["download MiB/s"] / direct["download MiB/s"],
                values["round trip ms"] / direct["round trip ms"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
