#!/usr/bin/env python3
"""The server side of the client's route detection: the "detect.cgi" page over HTTP and HTTPS and
the relay port that answers "DETECT RELAY".

detect.cgi (GET, or POST with the body "detect=1") answers 200 "OK". Every request is logged with
its method, path, HTTP version, headers and body, so tests can check what the client sent.
Faults:
  detect-404       404 whose body holds "OK"
  detect-302       302 to "/detect.cgi?moved", which answers as usual
  detect-no-ok     200 without "OK"
  detect-hang      no answer for 30 s
  detect-big       a 10 MiB body of "x" (no "OK" at its start)
  detect-trickle   200 without Content-Length: 30 "x", one every 50 ms, then the connection closes
  detect-no-https  the HTTPS port refuses connections
Relay (one TCP port): after the 16-byte request "DETECT RELAY\\r\\n\\r\\n" it answers "OK", then
"12345" in a second piece. Faults: relay-ok-only ("OK" alone), relay-close (closes at once),
relay-trickle (64 "x" every 10 ms until the peer goes), relay-drip (one "x" every 100 ms),
relay-silent (never answers).

Standalone: python3 detect.py --http HOST:PORT --https HOST:PORT --relay HOST:PORT --folder DIR
makes a test CA in DIR (ca.pem), listens, and prints one JSON line with the bound ports. Then it
reads commands on stdin, one a line: "fault NAME on|off" (answers "ok"), "log" (answers one JSON
line with the requests since the last "log"), "quit".
"""
import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

RELAY_REQUEST = b"DETECT RELAY\r\n\r\n"
BIG_BODY = 10 * 1024 * 1024
HANG_SECONDS = 30
TRICKLE_BYTES = 30
TRICKLE_PAUSE_SECONDS = 0.05
FAULTS = {
    "detect-404": '404 whose body holds "OK"',
    "detect-302": '302 to "/detect.cgi?moved"',
    "detect-no-ok": '200 without "OK"',
    "detect-hang": "no answer for 30 s",
    "detect-big": "a 10 MiB body",
    "detect-trickle": "a body of unknown length, one byte every 50 ms",
    "detect-no-https": "the HTTPS port refuses connections",
    "relay-ok-only": 'the relay answers "OK" alone',
    "relay-close": "the relay closes at once",
    "relay-trickle": "the relay sends 64 bytes every 10 ms",
    "relay-drip": "the relay sends one byte every 100 ms",
    "relay-silent": "the relay never answers",
}


class SimpleFaults:
    def __init__(self):
        self._lock = threading.Lock()
        self._on = set()

    def active(self, name):
        with self._lock:
            return name in self._on

    def set(self, name, on):
        if name not in FAULTS:
            raise KeyError(name)
        with self._lock:
            (self._on.add if on else self._on.discard)(name)


class SimpleCalls:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []

    def record(self, component, event, **details):
        with self._lock:
            entry = {"component": component, "event": event}
            entry.update(details)
            self._entries.append(entry)

    def take(self):
        with self._lock:
            taken, self._entries = self._entries, []
            return taken


def trickle_body(out):
    """Writes the body of unknown length byte by byte; it ends when the connection closes."""
    try:
        for _ in range(TRICKLE_BYTES):
            out.write(b"x")
            out.flush()
            time.sleep(TRICKLE_PAUSE_SECONDS)
    except OSError:
        pass


def answer_detect(faults, request):
    """request: dict with method, path, version, headers, body. Answers (status, headers, body); a
    callable body is written by calling it with the output stream, without Content-Length."""
    if faults.active("detect-hang"):
        time.sleep(HANG_SECONDS)
        return 200, {}, b"OK"
    if faults.active("detect-302") and not request.get("moved"):
        return 302, {"Location": "/detect.cgi?moved"}, b"moved"
    if faults.active("detect-big"):
        return 200, {}, b"x" * BIG_BODY
    if faults.active("detect-trickle"):
        return 200, {"Connection": "close"}, trickle_body
    if faults.active("detect-no-ok"):
        return 200, {}, b"NO"
    if faults.active("detect-404"):
        return 404, {}, b"not here, but OK"
    return 200, {"Content-Type": "text/plain"}, b"OK"


class DetectHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "detect"

    def log_message(self, *args):
        pass

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = {"method": self.command, "path": self.path, "version": self.request_version,
                   "headers": [[k, v] for k, v in self.headers.items()], "body": body.decode("latin-1"),
                   "secure": self.server.secure, "moved": self.path.endswith("?moved")}
        self.server.calls.record("detect", "request", **request)
        if not self.path.startswith("/detect.cgi"):
            status, headers, answer = 404, {}, b"unknown page"
        else:
            status, headers, answer = answer_detect(self.server.faults, request)
        self.send_response(status)
        headers.setdefault("Connection", "close")
        for name, value in headers.items():
            self.send_header(name, value)
        if callable(answer):
            self.end_headers()
            return answer(self.wfile)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        try:
            self.wfile.write(answer)
        except OSError:
            pass

    do_GET = _serve
    do_POST = _serve


class DetectHttpServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, calls, faults, context=None):
        super().__init__(address, DetectHandler)
        self.calls, self.faults, self.secure = calls, faults, context is not None
        if context is not None:
            self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        pass  # a client that gives up (bad certificate, time-out) is part of the tests

    def get_request(self):
        conn, addr = self.socket.accept()
        if self.secure and self.faults.active("detect-no-https"):
            conn.close()
            raise OSError("refused by fault")
        return conn, addr


class Relay:
    def __init__(self, address, calls, faults):
        self.calls, self.faults = calls, faults
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(address)
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.running = True
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        with conn:
            conn.settimeout(5)
            request = b""
            try:
                while len(request) < len(RELAY_REQUEST):
                    piece = conn.recv(len(RELAY_REQUEST) - len(request))
                    if not piece:
                        break
                    request += piece
            except OSError:
                return
            self.calls.record("relay", "request", data=request.decode("latin-1"))
            try:
                if self.faults.active("relay-close"):
                    return
                if self.faults.active("relay-silent"):
                    time.sleep(HANG_SECONDS)
                    return
                for fault, piece, pause in (("relay-trickle", b"x" * 64, 0.01), ("relay-drip", b"x", 0.1)):
                    if self.faults.active(fault):
                        deadline = time.monotonic() + HANG_SECONDS
                        while self.running and time.monotonic() < deadline:
                            conn.sendall(piece)
                            time.sleep(pause)
                        return
                conn.sendall(b"OK")
                if self.faults.active("relay-ok-only"):
                    time.sleep(HANG_SECONDS)
                    return
                time.sleep(0.1)
                conn.sendall(b" 12345\r\n")
                time.sleep(0.5)
            except OSError:
                return

    def close(self):
        self.running = False
        self.sock.close()


def make_ca(folder):
    """A test CA (ca.pem) and a server certificate for 127.0.0.2, 127.0.0.1 and localhost."""
    def openssl(*args):
        subprocess.run(("openssl",) + args, check=True, capture_output=True)
    paths = {name: os.path.join(folder, name) for name in
             ("ca.pem", "ca.key", "server.pem", "server.key", "server.csr", "server.ext")}
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Melko Detect Test CA",
            "-keyout", paths["ca.key"], "-out", paths["ca.pem"])
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.2", "-keyout", paths["server.key"],
            "-out", paths["server.csr"])
    with open(paths["server.ext"], "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.2,IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", paths["server.csr"], "-CA", paths["ca.pem"], "-CAkey", paths["ca.key"],
            "-CAcreateserial", "-days", "2", "-extfile", paths["server.ext"], "-out", paths["server.pem"])
    return paths["ca.pem"], paths["server.pem"], paths["server.key"]


def host_port(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


class DetectService:
    def __init__(self, calls, faults, http, https, relay, cert, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.servers = [DetectHttpServer(http, calls, faults), DetectHttpServer(https, calls, faults, context)]
        for server in self.servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        self.relay = Relay(relay, calls, faults)

    def ports(self):
        return {"http": self.servers[0].server_address[1], "https": self.servers[1].server_address[1],
                "relay": self.relay.port}

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()
        self.relay.close()


_relay = None


def declare_faults(ctx):
    for name, description in FAULTS.items():
        if name != "detect-no-https":  # the front owns the HTTPS port
            ctx.faults.declare(name, description)


def _front_handler(ctx):
    def handle(request):
        details = {"method": request.method, "path": request.path, "version": getattr(request, "version", ""),
                   "headers": [[k, v] for k, v in request.headers.items()], "body": request.body.decode("latin-1"),
                   "secure": request.scheme == "https", "moved": "moved" in request.query}
        ctx.calls.record("detect", "request", **details)
        status, headers, answer = answer_detect(ctx.faults, details)
        return status, answer, headers
    return handle


def start(ctx):
    """As a component of the test connection server: "detect.cgi" on the front, the relay on a port
    of the server host, published as {"relay_port": P}."""
    global _relay
    declare_faults(ctx)
    ctx.front.register("/detect.cgi", _front_handler(ctx))
    _relay = Relay((ctx.server_host, 0), ctx.calls, ctx.faults)
    ctx.publish("detect", {"relay_port": _relay.port, "page": "/detect.cgi"})


def stop():
    global _relay
    if _relay is not None:
        _relay.close()
        _relay = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--http", default="127.0.0.2:80")
    parser.add_argument("--https", default="127.0.0.2:443")
    parser.add_argument("--relay", default="127.0.0.2:0")
    parser.add_argument("--folder", required=True)
    args = parser.parse_args()
    calls, faults = SimpleCalls(), SimpleFaults()
    ca, cert, key = make_ca(args.folder)
    service = DetectService(calls, faults, host_port(args.http), host_port(args.https), host_port(args.relay), cert,
                            key)
    print(json.dumps(dict(service.ports(), ca=ca)), flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        if words[0] == "fault" and len(words) == 3:
            try:
                faults.set(words[1], words[2] == "on")
                print("ok", flush=True)
            except KeyError:
                print("unknown fault", flush=True)
        elif words[0] == "log":
            print(json.dumps(calls.take()), flush=True)
        else:
            print("unknown command", flush=True)
    service.stop()


if __name__ == "__main__":
    main()
