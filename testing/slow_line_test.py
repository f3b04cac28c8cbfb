#!/usr/bin/env python3
"""The slow line's start: what it refuses to listen on or relay to, and the loopback addresses
it runs on; what it does to the bytes it relays: their latency, a stall, a cut and its rate."""

import os
import socket
import subprocess
import sys
import threading
import time
import unittest

SLOW_LINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_line.py")


def run(*args):
    # "open" answers at once; the end of standard input then ends the line
    return subprocess.run([sys.executable, SLOW_LINE, *args], input="open\n", capture_output=True, text=True,
                          timeout=30)


def ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


class Addresses(unittest.TestCase):
    def test_a_name_or_an_address_off_loopback_is_refused_with_a_usage_error(self):
        for args in (["--target", "localhost:22"], ["--target", "127.0.0.1:22", "--listen", "localhost"],
                     ["--target", "10.0.0.1:22"], ["--target", "127.0.0.1:22", "--listen", "0.0.0.0"],
                     ["--target", "[localhost]:22"], ["--target", "[::2]:22"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("loopback addresses only", done.stderr)
                self.assertNotIn("Traceback", done.stderr)

    def test_it_listens_on_the_ipv4_and_the_ipv6_loopback(self):
        for listen in ("127.0.0.1", "::1"):
            with self.subTest(listen=listen):
                if listen == "::1" and not ipv6_loopback():
                    self.skipTest("no IPv6 loopback here")
                done = run("--target", "127.0.0.1:9", "--listen", listen)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertRegex(done.stdout, r"^listening \d+\nok open 0\n$")

    def test_a_bracketed_ipv6_target_is_relayed_to(self):
        if not ipv6_loopback():
            self.skipTest("no IPv6 loopback here")
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as target:
            target.bind(("::1", 0))
            target.listen(1)
            target.settimeout(10)
            line = subprocess.Popen([sys.executable, SLOW_LINE, "--target", "[::1]:%d" % target.getsockname()[1]],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                started = line.stdout.readline()
                self.assertRegex(started, r"^listening \d+\n$", line.stderr.read() if not started else "")
                with socket.create_connection(("127.0.0.1", int(started.split()[1])), timeout=10) as client:
                    client.sendall(b"ping")
                    relayed, _ = target.accept()
                    with relayed:
                        relayed.settimeout(10)
                        self.assertEqual(relayed.recv(4), b"ping")
            finally:
                line.stdin.close()
                line.wait(timeout=30)
                line.stdout.close()
                line.stderr.close()


def echo_server():
    """A loopback server that sends back what each connection sends it; answers its port."""
    listener = socket.create_server(("127.0.0.1", 0))

    def echo(connection):
        with connection:
            while data := connection.recv(4096):
                connection.sendall(data)

    def accept():
        while True:
            threading.Thread(target=echo, args=(listener.accept()[0],), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


class RelayedLine(unittest.TestCase):
    """The line between a client socket and an echo server, with commands on its input."""

    def start_line(self, latency_ms, *more):
        self.line = subprocess.Popen([sys.executable, SLOW_LINE, "--target", "127.0.0.1:%d" % echo_server(),
                                      "--latency-ms", str(latency_ms), *more], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.line.stdout.close)
        self.addCleanup(self.line.wait, 30)
        self.addCleanup(self.line.stdin.close)
        words = self.line.stdout.readline().split()
        self.assertEqual(words[0], "listening")
        self.port = int(words[1])
        self.connect()

    def connect(self):
        self.client = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.addCleanup(self.client.close)

    def command(self, name):
        self.line.stdin.write(name + "\n")
        self.line.stdin.flush()
        answer = self.line.stdout.readline().split()
        self.assertEqual(answer[:2], ["ok", name])
        return answer[2:]

    def echoed(self, data):
        received = b""
        while len(received) < len(data):
            piece = self.client.recv(4096)
            self.assertTrue(piece, "the line closed the connection")
            received += piece
        return received

    def test_bytes_take_the_latency_each_way_and_a_stall_holds_them_until_go(self):
        self.start_line(100)
        sent = time.monotonic()
        self.client.sendall(b"ping")
        self.assertEqual(self.echoed(b"ping"), b"ping")
        self.assertGreaterEqual(time.monotonic() - sent, 0.2)

        self.command("stall")
        self.client.sendall(b"held")
        self.client.settimeout(1)
        with self.assertRaises(socket.timeout, msg="bytes passed a stalled line"):
            self.client.recv(4096)
        self.client.settimeout(10)
        went_on = time.monotonic()
        self.command("go")
        self.assertEqual(self.echoed(b"held"), b"held")
        self.assertGreaterEqual(time.monotonic() - went_on, 0.2, "the latency counts from the stall's end")

    def test_a_cut_closes_the_connection_and_the_open_count_follows(self):
        self.start_line(0)
        # far more than a direction holds at once, in pieces, so that neither end waits on the other
        for n in range(20):
            piece = bytes([n]) * 16384
            self.client.sendall(piece)
            self.assertEqual(self.echoed(piece), piece)
        self.assertEqual(self.command("open"), ["1"])

        self.command("cut")
        self.assertEqual(self.client.recv(4096), b"")
        deadline = time.monotonic() + 10
        while self.command("open") != ["0"] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.command("open"), ["0"])

        self.connect()
        self.client.sendall(b"again")
        self.assertEqual(self.echoed(b"again"), b"again", "a connection after the cut was not taken")

    def test_a_limited_rate_holds_the_bytes_back_for_their_size(self):
        size, rate = 4000, 8000
        self.start_line(0, "--rate", str(rate))
        began = time.monotonic()
        self.client.sendall(b"x" * size)
        self.assertEqual(len(self.echoed(b"x" * size)), size)
        # the two ways overlap; a lower bound only, as a loaded machine takes longer, never shorter
        self.assertGreaterEqual(time.monotonic() - began, 0.8 * size / rate)


if __name__ == "__main__":
    unittest.main()
