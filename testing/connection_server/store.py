"""The object store on the HTTP and HTTPS front of the server host: every file of a folder that the
tests fill (published as "folder") is served under its own name at the front's root, "/NAME"; any
other name answers 404. services.json announces the server host as the store's address
("s3BucketUrl"), so the client asks here for pictures such as the supporter's avatar (the MD5 of
its key as the name) and fetches them over HTTPS. A public-read object that the client stored
through the signed object requests of component "s3" is served here by its key too."""
import os
import shutil

from . import s3

PREFIX = "/"

_store = None


class Store:
    def __init__(self, ctx):
        self.folder = ctx.path("store")
        os.makedirs(self.folder, exist_ok=True)
        ctx.front.register(PREFIX, self.serve)

    def serve(self, request):
        name = request.path[len(PREFIX):]
        path = os.path.join(self.folder, name)
        if "/" in name or name in ("", ".", ".."):
            return 404, "not here"
        if os.path.isfile(path):
            with open(path, "rb") as source:
                return 200, source.read()
        stored = s3.public_object(name)
        return (200, stored) if stored is not None else (404, "not here")

    def stop(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def start(ctx):
    global _store
    _store = Store(ctx)
    urls = ctx.front.urls()
    ctx.publish("store", {"folder": _store.folder, "https": urls["https"], "http": urls["http"]})


def stop():
    global _store
    if _store is not None:
        _store.stop()
        _store = None
