#!/usr/bin/env python3
"""Benchmark: an SSH session through the tunnel client (test gateway on loopback, no proxy) beside
a direct SSH connection to the same sshd. Reports throughput in both directions and the
round-trip latency of small messages, each as tunnel / direct.

Usage: ssh_tunnel_bench.py <tunnelclient program> [MiB]"""
import os
import subprocess
import sys
import time

from peers import Peers

ROUND_TRIPS = 50


def timed(peers, port, remote_command, stdin=subprocess.DEVNULL):
    start = time.monotonic()
    subprocess.run(peers.ssh_command(port, remote_command), stdin=stdin, stdout=subprocess.DEVNULL,
                   env=peers.environment, check=True)
    return time.monotonic() - start


def throughput(peers, port, mib):
    """MiB/s up and down; the time of an empty session (handshake, login) is taken off."""
    size = mib * 1024 * 1024
    empty = min(timed(peers, port, "true") for _ in range(3))
    source = peers.path("bench.bin")
    with open(source, "wb") as data:
        data.write(os.urandom(size))
    with open(source, "rb") as data:
        upload = mib / max(timed(peers, port, "cat > /dev/null", data) - empty, 1e-6)
    download = mib / max(timed(peers, port, "head -c %d /dev/zero" % size) - empty, 1e-6)
    return upload, download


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
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 4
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
    print("%-36s %14s %16s %14s" % ("SSH over loopback (%d MiB)" % mib, "upload MiB/s", "download MiB/s",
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
