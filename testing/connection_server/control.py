"""The control socket: a Unix socket that takes one JSON object per line and answers one per line.
Built-in operations:
  {"op": "ping"}                                  -> {"ok": true}
  {"op": "info"}                                  -> {"ok": true, "info": <the $MELKO_TEST_SERVER document>}
  {"op": "faults"}                                -> {"ok": true, "faults": {name: {"on", "description"}}}
  {"op": "fault", "name": N, "on": true|false}    -> {"ok": true}
  {"op": "calls", "component": C?, "since": S?}   -> {"ok": true, "calls": [...], "next": S'}
  {"op": "clear_calls"}                           -> {"ok": true}
Components add their own operations with register(op, handler); handler(request) answers a dict.
A failure answers {"ok": false, "error": text}."""
import json
import os
import socketserver
import threading

MAX_LINE = 1 << 20


class Control:
    def __init__(self, ctx, path):
        self._ctx = ctx
        self.path = path
        self._ops = {"ping": lambda request: {}, "info": lambda request: {"info": ctx.info()},
                     "faults": lambda request: {"faults": ctx.faults.describe()},
                     "fault": self._fault, "calls": self._calls,
                     "clear_calls": lambda request: ctx.calls.clear() or {}}
        self._server = None

    def register(self, op, handler):
        self._ops[op] = handler

    def answer(self, line):
        try:
            request = json.loads(line)
            if not isinstance(request, dict) or request.get("op") not in self._ops:
                raise ValueError("unknown operation %r" % (request.get("op") if isinstance(request, dict) else request))
            reply = {"ok": True}
            reply.update(self._ops[request["op"]](request) or {})
        except Exception as failure:
            reply = {"ok": False, "error": "%s: %s" % (type(failure).__name__, failure)}
        return json.dumps(reply) + "\n"

    def _fault(self, request):
        self._ctx.faults.set(str(request["name"]), bool(request.get("on", True)))
        return {}

    def _calls(self, request):
        entries, following = self._ctx.calls.entries(request.get("component"), int(request.get("since", 0)))
        return {"calls": entries, "next": following}

    def start(self):
        control = self

        class Handler(socketserver.StreamRequestHandler):
            def handle(self):
                while True:
                    line = self.rfile.readline(MAX_LINE)
                    if not line:
                        return
                    self.wfile.write(control.answer(line).encode())
                    self.wfile.flush()

        class Server(socketserver.ThreadingMixIn, socketserver.UnixStreamServer):
            daemon_threads = True

        self._server = Server(self.path, Handler)
        os.chmod(self.path, 0o600)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def stop(self):
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._server = None
