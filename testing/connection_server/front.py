"""The HTTP front: plain HTTP on the server host's port 80 and HTTPS (the run's test CA) on its
port 443. Components register URL paths with their handlers; the front dispatches to them.

Fault (the server host's front only):
  front-https-refuse  nothing listens on the HTTPS port (connections are refused) until it is off

A handler takes a Request and answers (status, body) or (status, body, headers); body is bytes or
text. A registered path matches exactly, or as a prefix when it ends with "/". A path may bring a
reader of its own for the request's body (read_body(rfile, length) -> bytes), which may read it at
a pace of its own; a body it reads short arrives short."""
import ssl
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HANDSHAKE_TIMEOUT = 10.0


def read_whole_body(rfile, length):
    return rfile.read(length)


class Request:
    def __init__(self, handler, scheme, body):
        parts = urllib.parse.urlsplit(handler.path)
        self.method = handler.command
        self.version = handler.request_version
        self.path = parts.path
        self.query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        self.headers = handler.headers
        self.body = body
        self.scheme = scheme
        self.client = handler.client_address


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up mid-request are part of the tests


class Front:
    """host None: the server host; https_port None: plain HTTP only."""

    def __init__(self, ctx, http_port=80, https_port=443, host=None):
        self._ctx = ctx
        self._lock = threading.Lock()
        self._routes = {}  # path -> (handler, log, read_body)
        self._servers = []
        self._host = host or ctx.server_host
        self._http_port = http_port
        self._https_port = https_port
        self._https_server = None
        if https_port is not None:
            ctx.faults.declare("front-https-refuse", "nothing listens on the HTTPS front (connections are refused)",
                               self._https_refused)

    def register(self, path, handler, log=True, read_body=None):
        """log=False keeps chatty paths (the tunnel's polls) out of the call log."""
        with self._lock:
            self._routes[path] = (handler, log, read_body or read_whole_body)

    def urls(self):
        urls = {"http": "http://%s:%d/" % (self._host, self._http_port)}
        if self._https_port is not None:
            urls["https"] = "https://%s:%d/" % (self._host, self._https_port)
        return urls

    def start(self):
        self._serve(QuietServer((self._host, self._http_port), self._handler_class("http")))
        if self._https_port is not None and not self._ctx.faults.active("front-https-refuse"):
            self._start_https()

    def _serve(self, server):
        with self._lock:
            self._servers.append(server)
        threading.Thread(target=server.serve_forever, daemon=True).start()

    def _start_https(self):
        tls = QuietServer((self._host, self._https_port), self._handler_class("https"))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self._ctx.ca.cert_file, self._ctx.ca.key_file)
        # The handshake happens on the request's own thread, so a silent client blocks no one.
        tls.socket = context.wrap_socket(tls.socket, server_side=True, do_handshake_on_connect=False)
        self._https_server = tls
        self._serve(tls)

    def _https_refused(self, on):
        with self._lock:
            running = self._https_server
            started = bool(self._servers)
        if on and running is not None:
            self._https_server = None
            with self._lock:
                self._servers.remove(running)
            running.shutdown()
            running.server_close()
        elif not on and running is None and started:
            self._start_https()

    def stop(self):
        with self._lock:
            servers, self._servers = self._servers, []
            self._https_server = None
        for server in servers:
            server.shutdown()
            server.server_close()

    def _route(self, path):
        with self._lock:
            if path in self._routes:
                return self._routes[path]
            prefixes = [p for p in self._routes if p.endswith("/") and path.startswith(p)]
            return self._routes[max(prefixes, key=len)] if prefixes else (None, True, read_whole_body)

    def _dispatch(self, handler, scheme):
        length = int(handler.headers.get("Content-Length") or 0)
        route, log, read_body = self._route(urllib.parse.urlsplit(handler.path).path)
        request = Request(handler, scheme, read_body(handler.rfile, length) if length > 0 else b"")
        if route is None:
            answer = (404, b"not here")
        else:
            try:
                answer = route(request)
            except Exception as failure:  # a broken handler answers 500, the front goes on
                answer = (500, ("handler failed: %r" % failure).encode())
        status, data = answer[0], answer[1]
        headers = answer[2] if len(answer) > 2 else {}
        streamed = callable(data)
        if isinstance(data, str):
            data = data.encode()
        if log:
            self._ctx.calls.record("front", "request", scheme=scheme, method=request.method, path=request.path,
                                   status=status)
        handler.send_response(status)
        if not any(name.lower() == "content-type" for name in headers):
            handler.send_header("Content-Type", "application/octet-stream")
        for name, value in headers.items():
            handler.send_header(name, value)
        if not streamed:
            handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        if request.method != "HEAD":
            data(handler.wfile) if streamed else handler.wfile.write(data)

    def _handler_class(self, scheme):
        front = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # An answer leaves as head and body in two writes: with Nagle's rule the body would
            # wait for the client's delayed acknowledgement of the head.
            disable_nagle_algorithm = True

            def setup(self):
                if isinstance(self.request, ssl.SSLSocket):
                    self.request.settimeout(HANDSHAKE_TIMEOUT)
                    self.request.do_handshake()
                    self.request.settimeout(None)
                super().setup()

            def do_GET(self):
                front._dispatch(self, scheme)

            do_POST = do_PUT = do_DELETE = do_HEAD = do_GET

            def log_message(self, *args):
                pass

        return Handler
