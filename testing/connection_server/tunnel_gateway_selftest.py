#!/usr/bin/env python3
"""Checks the standalone tunnel gateway on loopback: its HTTP framing (persistent connections,
pipelined requests, "Expect: 100-continue", refused requests) and that payloads reach the
destination, and the destination's bytes reach the answers, whole and in order, whether they go
at once or wait for a slow destination. Run it as `python3 tunnel_gateway_selftest.py`."""
import os
import socket
import struct
import subprocess
import sys
import threading
import time

GATEWAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tunnel_gateway.py")
WAIT = 10.0


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class HttpConnection:
    """One persistent connection to the gateway, speaking just enough HTTP/1.1."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.reader = self.sock.makefile("rb")

    def send(self, data):
        self.sock.sendall(data)

    def post(self, path, body, extra=b""):
        self.send(request(path, body, extra))
        return self.answer()

    def answer(self):
        """(status, headers, body); status None when the gateway closed the connection."""
        line = self.reader.readline()
        if not line:
            return None, {}, b""
        status = int(line.split()[1])
        headers = {}
        while True:
            header = self.reader.readline()
            if header in (b"\r\n", b""):
                break
            name, _, value = header.decode("latin-1").partition(":")
            headers[name.strip().lower()] = value.strip()
        return status, headers, self.reader.read(int(headers.get("content-length", "0")))

    def close(self):
        self.reader.close()
        self.sock.close()


def request(path, body, extra=b""):
    return b"POST %s HTTP/1.1\r\nHost: gateway\r\nContent-Length: %d\r\n%s\r\n%s" % (path, len(body), extra, body)


def framed(handle, payload=b""):
    return b"\x01" + struct.pack("<I", handle) + b"\x00" + payload


class Destination:
    """A listening socket that takes one connection; run(work) hands it to work on a thread."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = "127.0.0.1:%d" % self.listener.getsockname()[1]
        self.result = None

    def run(self, work):
        def serve():
            connection, _ = self.listener.accept()
            with connection:
                self.result = work(connection)

        self.thread = threading.Thread(target=serve, daemon=True)
        self.thread.start()

    def join(self):
        self.thread.join(WAIT)
        check(not self.thread.is_alive(), "the destination did not finish")
        return self.result


def connect(http, destination):
    status, _, answer = http.post(b"/connect.cgi", b"\x01" + destination.address.encode() + b"\x00")
    check(status == 200 and answer.startswith(b"OK "), "connect answered %r %r" % (status, answer))
    return int(answer.split()[1])


def test_framing(port):
    http = HttpConnection(port)
    # Two requests in one write: both are answered, in order, on the same connection.
    http.send(request(b"/nothing.cgi", b"") + request(b"/transfer.cgi", b"\x02short"))
    check(http.answer()[0] == 404, "the first pipelined request was not answered first")
    check(http.answer()[0] == 400, "the second pipelined request was not answered")
    http.send(b"POST /close.cgi HTTP/1.1\r\nContent-Length: 6\r\nExpect: 100-continue\r\n\r\n")
    check(http.answer()[0] == 100, "no 100 Continue")
    http.send(framed(1))
    check(http.answer()[0] == 200, "the body after 100 Continue was not answered")
    status, headers, _ = http.post(b"/close.cgi", framed(1), b"Connection: close\r\n")
    check(status == 200 and headers.get("connection") == "close", "Connection: close not answered in kind")
    check(http.answer()[0] is None, "the connection stayed open after Connection: close")
    http.close()
    for bad in (b"NONSENSE\r\n\r\n", b"POST /x HTTP/1.1\r\nContent-Length: many\r\n\r\n",
                b"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                b"POST /x HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n",
                b"POST /x HTTP/1.1\r\nno colon here\r\n\r\n"):
        http = HttpConnection(port)
        http.send(bad)
        check(http.answer()[0] == 400, "%r was not refused" % bad)
        check(http.answer()[0] is None, "the connection stayed open after %r" % bad)
        http.close()
    http = HttpConnection(port)
    http.send(b"GET /transfer.cgi HTTP/1.1\r\n\r\n")
    check(http.answer()[0] == 405, "a GET was not refused")
    http.close()


def test_payloads_arrive_whole_and_in_order(port):
    # Large payloads fill the slow destination's socket and wait in the gateway's queue; small
    # ones between them must neither overtake them nor get lost.
    payloads = [bytes([n]) * size for n, size in enumerate((3 << 20, 40, 1 << 20, 7, 5 << 20, 1, 100000))]
    destination = Destination()

    def slow_reader(connection):
        # It frees room in its socket bit by bit, so that a small payload could slip in at once.
        received = bytearray()
        while len(received) < sum(map(len, payloads)):
            time.sleep(0.001)
            chunk = connection.recv(1 << 16)
            if not chunk:
                break
            received += chunk
        return bytes(received)

    destination.run(slow_reader)
    http = HttpConnection(port)
    handle = connect(http, destination)
    for payload in payloads:
        status, _, _ = http.post(b"/transfer.cgi", framed(handle, payload))
        check(status == 200, "a transfer with %d bytes answered %r" % (len(payload), status))
    check(destination.join() == b"".join(payloads), "the destination got the payloads changed or reordered")
    http.post(b"/close.cgi", framed(handle))
    http.close()


def test_destination_bytes_arrive_whole_and_in_order(port):
    sent = os.urandom(6 << 20)
    destination = Destination()

    def writer(connection):
        for start in range(0, len(sent), 100000):
            connection.sendall(sent[start:start + 100000])
        return True

    destination.run(writer)
    http = HttpConnection(port)
    handle = connect(http, destination)
    received = bytearray()
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        status, _, answer = http.post(b"/transfer.cgi", framed(handle))
        if status == 500:
            check(answer == b"close", "the end of the destination's stream answered %r" % answer)
            break
        check(status == 200, "a transfer answered %r" % status)
        received += answer
    check(bytes(received) == sent, "the answers brought %d bytes, not the %d sent in order" % (len(received),
                                                                                            len(sent)))
    destination.join()
    http.close()


def main():
    gateway = subprocess.Popen([sys.executable, GATEWAY], stdout=subprocess.PIPE, text=True)
    try:
        port = int(gateway.stdout.readline().split()[-1])
        for test in (test_framing, test_payloads_arrive_whole_and_in_order,
                     test_destination_bytes_arrive_whole_and_in_order):
            test(port)
            print("ok", test.__name__)
    finally:
        gateway.terminate()
        gateway.wait(WAIT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
