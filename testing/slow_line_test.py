#!/usr/bin/env python3
"""The slow line's start: what it refuses to listen on or relay to, and the loopback addresses
it runs on."""

import os
import socket
import subprocess
import sys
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


if __name__ == "__main__":
    unittest.main()
