#!/usr/bin/env python3
"""A tunnel gateway for tests: it carries TCP connections for the tunnel client over HTTP POST.

POST .../connect.cgi   body 0x01 "host:port" 0x00          -> 200 "OK <handle>" or "FAILED <reason>"
POST .../transfer.cgi  body 0x01 <handle u32 LE> 0x00 data -> 200 <bytes from the destination>,
                                                              or 500 "close" once it has ended
POST .../close.cgi     body 0x01 <handle u32 LE> 0x00      -> 200, the connection is closed

Fault modes let tests see how the client copes with a gateway that misbehaves.

As a component of the test connection server it serves these paths on the HTTP and HTTPS front,
its faults named "gateway-" + mode. Standalone (python3 tunnel_gateway.py [--port P] [--fault F])
it listens on 127.0.0.1 and prints "Listening on <port>" once it accepts requests.
"""
import argparse
import array
import collections
import fcntl
import http
import itertools
import socket
import socketserver
import struct
import sys
import termios
import threading
import time

# Bytes from the destination per transfer answer: as much as the client reserves for one answer.
MAX_ANSWER = 16 << 20
# Payloads the destination has not taken yet; a transfer beyond this waits for it.
MAX_QUEUED = 4 << 20
FLUSH_SECONDS = 5.0  # a close waits this long at most for queued payloads to reach the destination

FAULTS = {
    "none": "behave",
    "connect-failed": 'answer every connect with "FAILED refused by destination"',
    "connect-failed-bare": 'answer every connect with "FAILED" alone',
    "bad-handle": 'answer every connect with "OK 12x"',
    "garbage": 'answer every connect with "HELLO"',
    "http-404": "answer every request with status 404",
    "wired-500": 'answer every transfer with 500 "oops"',
    "close-after-connect": 'answer every transfer with 500 "close"',
}


class Tunnel:
    """One connection to a destination. Payloads reach it in the order the transfers came: at
    once while its socket has room, otherwise through a writer thread of its own, so that a
    transfer is answered without waiting for the destination to take its payload: the client's
    next request travels meanwhile."""

    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()  # one transfer at a time reads the destination
        self.ended = False  # the destination ended its stream
        self.outgoing = collections.deque()
        self.queued = 0
        self.stopping = False
        self.changed = threading.Condition()
        threading.Thread(target=self._write_loop, daemon=True).start()

    def send(self, payload):
        """Hands a payload to the destination, or queues what its socket has no room for now;
        False once the destination cannot take more."""
        with self.changed:
            while self.queued > MAX_QUEUED and not self.stopping:
                self.changed.wait()
            if self.stopping:
                return False
            if not self.outgoing:
                # Nothing waits and the writer is idle: the bytes go at once, without a thread switch.
                try:
                    sent = self.sock.send(payload, socket.MSG_DONTWAIT)
                except BlockingIOError:
                    sent = 0
                except OSError:
                    self._stop_writing()
                    return False
                if sent == len(payload):
                    return True
                payload = payload[sent:]
            self.outgoing.append(payload)
            self.queued += len(payload)
            self.changed.notify_all()
            return True

    def receive(self):
        """Everything the destination has sent so far, up to MAX_ANSWER bytes, without waiting."""
        chunks, size = [], 0
        waiting = array.array("i", [0])
        try:
            while not self.ended and size < MAX_ANSWER:
                fcntl.ioctl(self.sock, termios.FIONREAD, waiting)
                # Nothing waiting reads one byte: the end of the stream shows only that way.
                chunk = self.sock.recv(min(max(waiting[0], 1), MAX_ANSWER - size), socket.MSG_DONTWAIT)
                if not chunk:
                    self.ended = True
                chunks.append(chunk)
                size += len(chunk)
        except BlockingIOError:
            pass
        except (OSError, ValueError):  # ValueError: the socket was closed meanwhile
            self.ended = True
            return b""
        return chunks[0] if len(chunks) == 1 else b"".join(chunks)

    def stop(self, flush):
        """Ends the writer, after the queued payloads when flush is set, and closes the socket."""
        with self.changed:
            if flush:
                self.changed.wait_for(lambda: not self.outgoing or self.stopping, FLUSH_SECONDS)
            self._stop_writing()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)  # wakes a writer blocked in sendall
        except OSError:
            pass
        self.sock.close()

    def _write_loop(self):
        while True:
            with self.changed:
                self.changed.wait_for(lambda: self.outgoing or self.stopping)
                if self.stopping:
                    return
                payload = self.outgoing[0]
            try:
                self.sock.sendall(payload)
            except OSError:
                with self.changed:
                    self._stop_writing()
                return
            with self.changed:
                if self.stopping:
                    return
                self.outgoing.popleft()
                self.queued -= len(payload)
                self.changed.notify_all()

    def _stop_writing(self):
        """With self.changed held: the destination takes no more bytes."""
        self.stopping = True
        self.outgoing.clear()
        self.changed.notify_all()


class Gateway:
    """fault_of() answers the fault mode in force now."""

    def __init__(self, fault_of, delay_ms=0):
        self.fault_of = fault_of
        self.delay = delay_ms / 1000.0
        self.tunnels = {}
        self.lock = threading.Lock()
        self.handles = itertools.count(258)

    def connect(self, body):
        if len(body) < 2 or body[0] != 1 or body[-1] != 0:
            return 400, b"bad connect body"
        fault = self.fault_of()
        if fault == "connect-failed":
            return 200, b"FAILED refused by destination"
        if fault == "connect-failed-bare":
            return 200, b"FAILED"
        if fault == "bad-handle":
            return 200, b"OK 12x"
        if fault == "garbage":
            return 200, b"HELLO"
        host, _, port = body[1:-1].decode("ascii", "replace").rpartition(":")
        try:
            sock = socket.create_connection((host, int(port)), timeout=5)
        except (OSError, ValueError) as failure:
            return 200, ("FAILED %s" % type(failure).__name__).encode()
        sock.settimeout(None)  # the writer blocks; reads look with select first
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.lock:
            handle = next(self.handles)
            self.tunnels[handle] = Tunnel(sock)
        return 200, b"OK %d\r\n" % handle

    def tunnel_of(self, body):
        if len(body) < 6 or body[0] != 1 or body[5] != 0:
            return None
        (handle,) = struct.unpack("<I", body[1:5])
        with self.lock:
            return handle, self.tunnels.get(handle)

    def forget(self, handle, tunnel, flush=False):
        with self.lock:
            self.tunnels.pop(handle, None)
        tunnel.stop(flush)

    def transfer(self, body):
        found = self.tunnel_of(body)
        if found is None:
            return 400, b"bad transfer body"
        handle, tunnel = found
        if tunnel is None:
            return 500, b"close"
        fault = self.fault_of()
        if fault == "wired-500":
            return 500, b"oops"
        if fault == "close-after-connect":
            self.forget(handle, tunnel)
            return 500, b"close"
        with tunnel.lock:
            payload = memoryview(body)[6:]  # no copy: the body stays alive while it is queued
            if payload and not tunnel.send(payload):
                tunnel.ended = True  # the destination no longer takes bytes
            answer = tunnel.receive()
            if tunnel.ended and not answer:
                self.forget(handle, tunnel)
                return 500, b"close"
            return 200, answer

    def close(self, body):
        found = self.tunnel_of(body)
        if found is None:
            return 400, b"bad close body"
        handle, tunnel = found
        if tunnel is not None:
            self.forget(handle, tunnel, flush=True)  # bytes sent before the close still arrive
        return 200, b""

    def answer(self, path, body):
        """(status, answer) for one POST."""
        if self.delay:
            time.sleep(self.delay)
        if self.fault_of() == "http-404":
            return 404, b"not here"
        if path.endswith("/connect.cgi"):
            return self.connect(body)
        if path.endswith("/transfer.cgi"):
            return self.transfer(body)
        if path.endswith("/close.cgi"):
            return self.close(body)
        return 404, b"unknown request"


MAX_HEAD_LINE = 8192
MAX_HEAD_LINES = 100
MAX_BODY = 64 << 20  # far beyond any tunnel request; a larger announced body is refused


class BadRequest(Exception):
    pass


def make_handler(gateway):
    class Handler(socketserver.StreamRequestHandler):
        """HTTP/1.1 with persistent connections, as much of it as the tunnel client and the
        proxies before the gateway use: a request line, header lines and a body of Content-Length
        bytes. It costs a fraction of http.server's header parsing, which the tunnel's many small
        requests would otherwise pay each time."""

        def setup(self):
            super().setup()
            # An answer's head and body leave in one call; a head alone must not wait for Nagle.
            self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def handle(self):
            try:
                while self.handle_one():
                    pass
            except BadRequest as failure:
                self.answer(400, str(failure).encode(), keep_open=False)

        def handle_one(self):
            """Answers one request; False when the connection ends."""
            line = self.rfile.readline(MAX_HEAD_LINE + 1)
            if not line:
                return False
            words = line.split()
            if len(words) != 3 or not words[2].startswith(b"HTTP/1.") or len(line) > MAX_HEAD_LINE:
                raise BadRequest("bad request line")
            method, path, version = words
            headers = self.read_headers()
            if "transfer-encoding" in headers:
                raise BadRequest("only bodies with Content-Length are taken")
            try:
                length = int(headers.get("content-length", "0"))
            except ValueError:
                raise BadRequest("bad Content-Length") from None
            if not 0 <= length <= MAX_BODY:
                raise BadRequest("bad Content-Length")
            if headers.get("expect", "").lower() == "100-continue":
                self.request.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            body = self.rfile.read(length)
            if len(body) < length:
                return False  # the client hung up within the body
            connection = headers.get("connection", "").lower()
            keep_open = connection != "close" if version == b"HTTP/1.1" else connection == "keep-alive"
            if method == b"POST":
                status, answer = gateway.answer(path.decode("latin-1"), body)
            else:
                status, answer = 405, b"POST only"
            self.answer(status, answer, keep_open)
            return keep_open

        def read_headers(self):
            headers = {}
            for _ in range(MAX_HEAD_LINES):
                line = self.rfile.readline(MAX_HEAD_LINE + 1)
                if line in (b"\r\n", b"\n", b""):
                    return headers
                name, colon, value = line.decode("latin-1").partition(":")
                if not colon or len(line) > MAX_HEAD_LINE:
                    raise BadRequest("bad header line")
                headers[name.strip().lower()] = value.strip()
            raise BadRequest("too many header lines")

        def answer(self, status, body, keep_open):
            head = b"HTTP/1.1 %d %s\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n%s\r\n" % (
                status, http.HTTPStatus(status).phrase.encode(), len(body), b"" if keep_open else b"Connection: close\r\n")
            # One call for head and body, without joining them into a copy of the body.
            sent = self.request.sendmsg([head, body])
            if sent < len(head):
                self.request.sendall(head[sent:])
                sent = len(head)
            if sent < len(head) + len(body):
                self.request.sendall(memoryview(body)[sent - len(head):])

    return Handler


class QuietServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up mid-request are part of the tests


# --- component of the test connection server ---------------------------------------------------
_component = {}
PATHS = ("/connect.cgi", "/transfer.cgi", "/close.cgi")


def declare_faults(ctx):
    for mode, description in sorted(FAULTS.items()):
        if mode != "none":
            ctx.faults.declare("gateway-" + mode, "tunnel gateway: " + description)


def start(ctx):
    def fault_of():
        active = [mode for mode in FAULTS if mode != "none" and ctx.faults.active("gateway-" + mode)]
        return active[0] if active else "none"

    declare_faults(ctx)
    gateway = Gateway(fault_of)

    def handle(request):
        if request.method != "POST":
            return 405, b"POST only"
        if request.path.endswith("/connect.cgi"):
            ctx.calls.record("tunnel_gateway", "connect", scheme=request.scheme,
                             destination=request.body[1:-1].decode("ascii", "replace"))
        return gateway.answer(request.path, request.body)

    for path in PATHS:
        # The tunnel client polls transfer.cgi every few ms; the log keeps only connects and closes.
        ctx.front.register(path, handle, log=path != "/transfer.cgi")
    urls = ctx.front.urls()
    ctx.publish("tunnel_gateway", {"http": urls["http"], "https": urls["https"], "paths": list(PATHS)})
    _component["gateway"] = gateway


def stop():
    gateway = _component.pop("gateway", None)
    if gateway is not None:
        with gateway.lock:
            tunnels = list(gateway.tunnels.items())
        for handle, tunnel in tunnels:
            gateway.forget(handle, tunnel)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--fault", choices=sorted(FAULTS), default="none")
    parser.add_argument("--delay-ms", type=int, default=0, help="wait before every answer")
    args = parser.parse_args()
    server = QuietServer(("127.0.0.1", args.port), make_handler(Gateway(lambda: args.fault, args.delay_ms)))
    print("Listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
