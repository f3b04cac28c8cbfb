#!/usr/bin/env python3
"""A tunnel gateway for tests: it carries TCP connections for the tunnel client over HTTP POST.

POST .../connect.cgi   body 0x01 "host:port" 0x00          -> 200 "OK <handle>" or "FAILED <reason>"
POST .../transfer.cgi  body 0x01 <handle u32 LE> 0x00 data -> 200 <bytes from the destination>,
                                                              or 500 "close" once it has ended
POST .../close.cgi     body 0x01 <handle u32 LE> 0x00      -> 200, the connection is closed

Fault modes (--fault) let tests see how the client copes with a gateway that misbehaves.
Prints "Listening on <port>" once it accepts requests.
"""
import argparse
import itertools
import select
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_ANSWER = 64 * 1024  # bytes from the destination per transfer answer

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
    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()
        self.ended = False  # the destination ended its stream


class Gateway:
    def __init__(self, fault, delay_ms):
        self.fault = fault
        self.delay = delay_ms / 1000.0
        self.tunnels = {}
        self.lock = threading.Lock()
        self.handles = itertools.count(258)

    def connect(self, body):
        if len(body) < 2 or body[0] != 1 or body[-1] != 0:
            return 400, b"bad connect body"
        if self.fault == "connect-failed":
            return 200, b"FAILED refused by destination"
        if self.fault == "connect-failed-bare":
            return 200, b"FAILED"
        if self.fault == "bad-handle":
            return 200, b"OK 12x"
        if self.fault == "garbage":
            return 200, b"HELLO"
        host, _, port = body[1:-1].decode("ascii", "replace").rpartition(":")
        try:
            sock = socket.create_connection((host, int(port)), timeout=5)
        except (OSError, ValueError) as failure:
            return 200, ("FAILED %s" % type(failure).__name__).encode()
        sock.setblocking(False)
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

    def forget(self, handle, tunnel):
        with self.lock:
            self.tunnels.pop(handle, None)
        tunnel.sock.close()

    def transfer(self, body):
        found = self.tunnel_of(body)
        if found is None:
            return 400, b"bad transfer body"
        handle, tunnel = found
        if tunnel is None:
            return 500, b"close"
        if self.fault == "wired-500":
            return 500, b"oops"
        if self.fault == "close-after-connect":
            self.forget(handle, tunnel)
            return 500, b"close"
        with tunnel.lock:
            try:
                payload = body[6:]
                if payload:
                    tunnel.sock.setblocking(True)
                    tunnel.sock.sendall(payload)
                    tunnel.sock.setblocking(False)
                answer = b""
                while not tunnel.ended and len(answer) < MAX_ANSWER:
                    if not select.select([tunnel.sock], [], [], 0)[0]:
                        break
                    chunk = tunnel.sock.recv(MAX_ANSWER - len(answer))
                    if not chunk:
                        tunnel.ended = True
                    answer += chunk
            except OSError:
                tunnel.ended = True
                answer = b""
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
            self.forget(handle, tunnel)
        return 200, b""


def make_handler(gateway):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if gateway.delay:
                time.sleep(gateway.delay)
            if gateway.fault == "http-404":
                status, answer = 404, b"not here"
            elif self.path.endswith("/connect.cgi"):
                status, answer = gateway.connect(body)
            elif self.path.endswith("/transfer.cgi"):
                status, answer = gateway.transfer(body)
            elif self.path.endswith("/close.cgi"):
                status, answer = gateway.close(body)
            else:
                status, answer = 404, b"unknown request"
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--fault", choices=sorted(FAULTS), default="none")
    parser.add_argument("--delay-ms", type=int, default=0, help="wait before every answer")
    args = parser.parse_args()
    server = QuietServer(("127.0.0.1", args.port), make_handler(Gateway(args.fault, args.delay_ms)))
    print("Listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
