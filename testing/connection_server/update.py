"""The update component on the HTTP and HTTPS front: update descriptions ("updateinfo"), tool
configurations ("toolconfig") and archives, served from a folder that the tests fill (published
as "folder"), under /update/:
  /update/NAME            the file NAME of the folder; 404 when there is none
  /update/redirect/NAME   302 to /update/NAME on the same scheme and host
  /update/redirect/loop   302 to itself for ever
  /update/plain/NAME      302 to /update/NAME over plain http
  /update/cut/NAME        the first half of the file (a ZIP archive cut short)
  /update/halt/NAME       the file, announced whole, whose second half waits while update-halt is on

Operation {"op": "update_archive", "name": N, "files": {entry: text}, "noise": {entry: size},
"comment": C, "maker": M, "executable": [entry]} writes the archive N into the folder, made by
Info-ZIP's `zip -z` (M "zip", the comment read from its standard input) or by Python's zipfile
(M "zipfile"); the noise entries hold that many random bytes, which do not compress; an empty
comment writes none; the entries named executable carry the mode 0755, the others 0644.

Faults:
  update-stall  file requests get no answer until the fault is off
  update-halt   the bodies of /update/halt/NAME stop half way until the fault is off"""
import os
import shutil
import subprocess
import tempfile
import threading
import zipfile

PREFIX = "/update/"

_update = None


def declare_faults(ctx):
    ctx.faults.declare("update-stall", "the update component's files get no answer until the fault is off",
                       lambda on: _update and _update.stall(on))
    ctx.faults.declare("update-halt", "the bodies of /update/halt/NAME stop half way until the fault is off",
                       lambda on: _update and _update.halt(on))


class Update:
    def __init__(self, ctx):
        self.ctx = ctx
        self.folder = ctx.path("update")
        os.makedirs(self.folder, exist_ok=True)
        self._released = threading.Event()
        self._released.set()
        self._resumed = threading.Event()
        self._resumed.set()
        ctx.front.register(PREFIX, self.serve)

    def stall(self, on):
        if on:
            self._released.clear()
        else:
            self._released.set()

    def halt(self, on):
        if on:
            self._resumed.clear()
        else:
            self._resumed.set()

    def _halted(self, data):
        def write(out):
            out.write(data[:len(data) // 2])
            out.flush()
            self._resumed.wait(600)
            out.write(data[len(data) // 2:])
        return write

    def _file(self, name):
        path = os.path.join(self.folder, name)
        if "/" in name or name in ("", ".", "..") or not os.path.isfile(path):
            return None
        with open(path, "rb") as source:
            return source.read()

    def serve(self, request):
        self._released.wait(600)
        route, _, name = request.path[len(PREFIX):].partition("/")
        if route == "plain":
            return 302, "", {"Location": "http://%s%s%s" % (self.ctx.server_host, PREFIX, name)}
        if route == "redirect":
            target = request.path if name == "loop" else PREFIX + name
            host = request.headers.get("Host", self.ctx.server_host)
            return 302, "", {"Location": "%s://%s%s" % (request.scheme, host, target)}
        data = self._file(name if route in ("cut", "halt") else route + ("/" + name if name else ""))
        if data is None:
            return 404, "not here"
        if route == "halt":
            return 200, self._halted(data), {"Content-Length": str(len(data))}
        return 200, data[:len(data) // 2] if route == "cut" else data

    def make_archive(self, request):
        name, files = str(request["name"]), dict(request["files"])
        files.update({entry: os.urandom(int(size)) for entry, size in dict(request.get("noise", {})).items()})
        comment = str(request.get("comment", ""))
        executable = set(request.get("executable", []))
        target = os.path.join(self.folder, os.path.basename(name))
        if os.path.exists(target):
            os.remove(target)
        if request.get("maker", "zip") == "zipfile":
            with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
                for entry, text in files.items():
                    info = zipfile.ZipInfo(entry)
                    info.compress_type = zipfile.ZIP_DEFLATED
                    info.external_attr = (0o100755 if entry in executable else 0o100644) << 16
                    archive.writestr(info, text)
                archive.comment = comment.encode()
            return {"path": target}
        with tempfile.TemporaryDirectory(dir=self.ctx.folder) as staging:
            for entry, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(staging, entry)) or staging, exist_ok=True)
                with open(os.path.join(staging, entry), "wb" if isinstance(text, bytes) else "w") as out:
                    out.write(text)
                os.chmod(os.path.join(staging, entry), 0o755 if entry in executable else 0o644)
            command = ["zip", "-q", "-r"] + (["-z"] if comment else []) + [target] + list(files)
            subprocess.run(command, cwd=staging, input=comment.encode(), check=True, capture_output=True,
                           timeout=30)
        return {"path": target}

    def stop(self):
        self._released.set()
        self._resumed.set()
        shutil.rmtree(self.folder, ignore_errors=True)


def start(ctx):
    global _update
    _update = Update(ctx)
    declare_faults(ctx)
    ctx.control.register("update_archive", _update.make_archive)
    urls = ctx.front.urls()
    ctx.publish("update", {"folder": _update.folder, "https": urls["https"] + PREFIX[1:],
                           "http": urls["http"] + PREFIX[1:]})


def stop():
    global _update
    if _update is not None:
        _update.stop()
        _update = None
