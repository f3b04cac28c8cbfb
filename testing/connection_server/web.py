"""The server's small web service on 127.0.0.1:8080, which the client reaches through its SSH
connection (SOCKS5): "/alive/check.json" (may this client connect), "/services.json" (a flat array
of names and values) and the jump-link path. Redirection paths for the web access tests:
  /redirect/chain/N     N more redirections, then 200 "end of chain" (absolute targets)
  /redirect/relative/N  the same with relative targets
  /redirect/loop        redirects to itself for ever
  /redirect/file        redirects to file:///etc/hostname
  /age                  200 with an "Age: 3600" header (a response's own age)

Faults (check.json unless named otherwise):
  web-try-again          ["try again within seconds", N, "busy"]; N is 5, or set by the "web" operation
  web-version-old        a minimum version above every module's
  web-version-new        a maximum version below every module's
  web-check-garbage      a body that is not JSON
  web-check-empty        an empty body
  web-check-not-array    a JSON object
  web-check-hang         no answer until the fault is off
  web-check-404          HTTP 404
  web-check-huge         a body of 2 MiB
  web-services-odd       services.json with a last name without value
  web-services-not-array services.json as a JSON object
  web-services-no-bucket services.json names no "s3BucketName"
  web-services-hang      services.json never answers until the fault is off
Operation {"op": "web", "try_again": N} sets N."""
import json
import threading

from .context import SERVER_HOST
from .front import Front

PORT = 8080
CHECK = "/alive/check.json"
SERVICES = "/services.json"
JUMP_LINK = "/fileadmin/scripts/functionurl.php"
# The object store is the server host's front (store.py).
SERVICES_BODY = ["s3BucketUrl", SERVER_HOST, "s3BucketName", "melko-test", "portalBaseUrl",
                 "http://portal.melko.test/"]
JSON = {"Content-Type": "application/json"}

_web = None


def declare_faults(ctx):
    for name, description in (
            ("web-try-again", "check.json asks to try again within N seconds"),
            ("web-version-old", "check.json's minimum version is above every module's"),
            ("web-version-new", "check.json's maximum version is below every module's"),
            ("web-check-garbage", "check.json answers a body that is not JSON"),
            ("web-check-empty", "check.json answers an empty body"),
            ("web-check-not-array", "check.json answers a JSON object"),
            ("web-check-hang", "check.json does not answer until the fault is off"),
            ("web-check-404", "check.json answers 404"),
            ("web-check-huge", "check.json answers 2 MiB"),
            ("web-services-odd", "services.json ends with a name without value"),
            ("web-services-not-array", "services.json answers a JSON object"),
            ("web-services-no-bucket", "services.json names no s3BucketName"),
            ("web-services-hang", "services.json does not answer until the fault is off")):
        ctx.faults.declare(name, description, lambda on, name=name: _web and _web.released(name, on))


class Web:
    def __init__(self, ctx):
        self.ctx = ctx
        self.try_again = 5
        self._released = {}  # hang fault -> Event set when it is switched off
        self._lock = threading.Lock()
        self.front = Front(ctx, http_port=PORT, https_port=None, host=ctx.loopback)
        self.front.register(CHECK, self.check)
        self.front.register(SERVICES, self.services)
        self.front.register(JUMP_LINK, lambda request: (200, "jump link"))
        self.front.register("/redirect/", self.redirect)
        self.front.register("/age", lambda request: (200, "aged", {"Age": "3600"}))

    def on(self, name):
        return self.ctx.faults.active(name)

    def released(self, name, on):
        with self._lock:
            event = self._released.setdefault(name, threading.Event())
            if on:
                event.clear()
            else:
                event.set()

    def hang(self, name):
        with self._lock:
            event = self._released.setdefault(name, threading.Event())
        event.wait(600)
        return 503, "released"

    def check(self, request):
        if self.on("web-check-hang"):
            return self.hang("web-check-hang")
        if self.on("web-check-404"):
            return 404, "not here"
        if self.on("web-check-garbage"):
            return 200, "<html>no json</html>"
        if self.on("web-check-empty"):
            return 200, ""
        if self.on("web-check-not-array"):
            return 200, json.dumps({"ok": []}), JSON
        if self.on("web-check-huge"):
            return 200, json.dumps(["ok", [], "x" * (2 << 20)]), JSON
        if self.on("web-try-again"):
            return 200, json.dumps(["try again within seconds", self.try_again, "busy"]), JSON
        if self.on("web-version-old"):
            return 200, json.dumps(["ok", ["9999.0", "*"]]), JSON
        if self.on("web-version-new"):
            return 200, json.dumps(["ok", ["*", "0.1"]]), JSON
        return 200, json.dumps(["ok", []]), JSON

    def services(self, request):
        if self.on("web-services-hang"):
            return self.hang("web-services-hang")
        if self.on("web-services-not-array"):
            return 200, json.dumps(dict(zip(SERVICES_BODY[::2], SERVICES_BODY[1::2]))), JSON
        body = SERVICES_BODY + ["lastNameWithoutValue"] if self.on("web-services-odd") else SERVICES_BODY
        if self.on("web-services-no-bucket"):
            at = body.index("s3BucketName")
            body = body[:at] + body[at + 2:]
        return 200, json.dumps(body), JSON

    def redirect(self, request):
        parts = request.path.split("/")[2:]  # after "/redirect/"
        if parts == ["loop"]:
            return 302, "", {"Location": "http://%s:%d/redirect/loop" % (self.ctx.loopback, PORT)}
        if parts == ["file"]:
            return 302, "", {"Location": "file:///etc/hostname"}
        if len(parts) == 2 and parts[0] in ("chain", "relative") and parts[1].isdigit():
            left = int(parts[1])
            if left == 0:
                return 200, "end of chain"
            target = str(left - 1) if parts[0] == "relative" else \
                "http://%s:%d/redirect/chain/%d" % (self.ctx.loopback, PORT, left - 1)
            return 302, "", {"Location": target}
        return 404, "not here"

    def operate(self, request):
        if "try_again" in request:
            self.try_again = int(request["try_again"])
        return {}

    def start(self):
        self.front.start()

    def stop(self):
        with self._lock:
            for event in self._released.values():
                event.set()
        self.front.stop()


def start(ctx):
    global _web
    _web = Web(ctx)
    declare_faults(ctx)
    ctx.control.register("web", _web.operate)
    _web.start()
    ctx.publish("web", {"url": "http://%s:%d/" % (ctx.loopback, PORT), "check": CHECK, "services": SERVICES,
                        "jump_link": JUMP_LINK})


def stop():
    global _web
    if _web is not None:
        _web.stop()
        _web = None
