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
import collections
import itertools
import select
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_ANSWER = 1 << 20  # bytes from the destination per transfer answer: what the client buffers at most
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
    """One connection to a destination. Payloads reach it through a writer thread of its own, in
    the order the transfers came, so that a transfer is answered without waiting for the
    destination to take its payload: the client's next request travels meanwhile."""

    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()  # one transfer at a time reads the destination
        self.answer = memoryview(bytearray(MAX_ANSWER))  # read buffer, reused under the lock
        self.ended = False  # the destination ended its stream
        self.outgoing = collections.deque()
        self.queued = 0
        self.stopping = False
        self.changed = threading.Condition()
        threading.Thread(target=self._write_loop, daemon=True).start()

    def send(self, payload):
        """Queues a payload; False once the destination cannot take more."""
        with self.changed:
            while self.queued > MAX_QUEUED and not self.stopping:
                self.changed.wait()
            if self.stopping:
                return False
            self.outgoing.append(payload)
            self.queued += len(payload)
            self.changed.notify_all()
            return True

    def stop(self, flush):
        """Ends the writer, after the queued payloads when flush is set, and closes the socket."""
        with self.changed:
            if flush:
                self.changed.wait_for(lambda: not self.outgoing or self.stopping, FLUSH_SECONDS)
            self.stopping = True
            self.outgoing.clear()
            self.changed.notify_all()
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
                    self.stopping = True
                    self.outgoing.clear()
                    self.changed.notify_all()
                return
            with self.changed:
                if self.stopping:
                    return
                self.outgoing.popleft()
                self.queued -= len(payload)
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
            payload = body[6:]
            if payload and not tunnel.send(payload):
                tunnel.ended = True  # the destination no longer takes bytes
            # Everything the destination has sent so far, up to what the client buffers.
            filled = 0
            try:
                while not tunnel.ended and filled < MAX_ANSWER:
                    if not select.select([tunnel.sock], [], [], 0)[0]:
                        break
                    received = tunnel.sock.recv_into(tunnel.answer[filled:])
                    if not received:
                        tunnel.ended = True
                    filled += received
            except (OSError, ValueError):  # ValueError: select on a socket closed meanwhile
                tunnel.ended = True
                filled = 0
            answer = bytes(tunnel.answer[:filled])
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


def make_handler(gateway):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # An answer leaves as head and body in two writes: with Nagle's rule the body would wait
        # for the client's delayed acknowledgement of the head.
        disable_nagle_algorithm = True

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            status, answer = gateway.answer(self.path, body)
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        def log_message(self, *args):
            pass

    return Handler


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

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
