"""The object store of the test connection server, written from the wire description alone: the
server signs each object request on its JSON-RPC side and the store on the HTTPS front accepts
only requests whose signature fits the operation, bucket and key.

JSON-RPC "s3::sign_request" [operation, [[name, value], ...]]: operation "putObject" or
"deleteObject" with the pairs "Bucket" and "Key", or "putObjectAcl" with "ACL", "Bucket" and
"Key", names in ascending byte order and nothing else; anything else answers 100002. The result
is [signed URL], an https URL of the front under /s3/object whose query holds the operation,
bucket, key, ACL, expiry and an HMAC-SHA256 signature with a key made for this run.

The store (/s3/object, https only; a plain http request answers 403):
  PUT    with op=putObject     stores the body as the object, ACL "private"      -> 200
  PUT    with op=putObjectAcl  sets the ACL of an existing object (404 if none)  -> 200
  DELETE with op=deleteObject  removes the object (there or not)                 -> 204
A missing, expired or wrong signature, or a method that does not fit the operation, answers 403.
Each request is recorded as component "s3", event "request" (op, bucket, key, status,
user_agent, content_type); each signing as event "signed" (op, pairs as received).

A public-read object is also served by key at the bucket's address (component "store").

Operation {"op": "s3_objects"} answers {"objects": [{"bucket", "key", "acl", "size", "data"
(base64)}]} in key order.

Faults:
  s3-sign-refuse     "s3::sign_request" answers 100560 (hx_AccessDenied)
  s3-sign-not-array  "s3::sign_request" answers a result that is not an array
  s3-sign-not-text   "s3::sign_request" answers an array whose first element is not a text
  s3-put-forbidden   storing an object answers 403 and stores nothing
  s3-acl-fail        setting an ACL answers 500 and changes nothing
  s3-store-silent    the store holds each signed request without a word while the fault is on,
                     then answers 503 and changes nothing
  s3-store-slow      the store reads each request's body at 256 KiB a second
  s3-store-stops-reading
                     the store reads the first 512 KiB of each request's body and then no more
                     while the fault is on
A body that arrives shorter than its Content-Length (its sender gave up) answers 400 and changes
nothing."""
import base64
import hashlib
import hmac
import os
import threading
import time
import urllib.parse

from . import jsonrpc

COMPONENT = "s3"
METHOD = "s3::sign_request"
PATH = "/s3/object"
LIFETIME = 600  # seconds a signed URL stays valid
DATA_CONTENT_ERROR = 100002
ACCESS_DENIED = 100560
PAIR_NAMES = {"putObject": ["Bucket", "Key"], "putObjectAcl": ["ACL", "Bucket", "Key"],
              "deleteObject": ["Bucket", "Key"]}
METHODS = {"putObject": "PUT", "putObjectAcl": "PUT", "deleteObject": "DELETE"}
FAULTS = {
    "s3-sign-refuse": "s3::sign_request answers 100560 (hx_AccessDenied)",
    "s3-sign-not-array": "s3::sign_request answers a result that is not an array",
    "s3-sign-not-text": "s3::sign_request answers an array whose first element is not a text",
    "s3-put-forbidden": "storing an object answers 403 and stores nothing",
    "s3-acl-fail": "setting an object's ACL answers 500 and changes nothing",
    "s3-store-silent": "the store holds each signed request without a word while the fault is on",
    "s3-store-slow": "the store reads each request's body at 256 KiB a second",
    "s3-store-stops-reading": "the store reads the first 512 KiB of each request's body, then no more while on",
}
SLOW_RATE = 256 * 1024  # bytes a second of s3-store-slow
READ_BEFORE_STOP = 512 * 1024  # bytes of a body that s3-store-stops-reading reads
PACE_STEPS = 16  # reads a second at the slow rate

_store = None


def declare_faults(ctx):
    for name, description in FAULTS.items():
        ctx.faults.declare(name, description)


def encodable(text):
    """False for a text with lone surrogates, which JSON can carry and UTF-8 cannot."""
    try:
        text.encode("utf-8")
        return True
    except UnicodeEncodeError:
        return False


class ObjectStore:
    def __init__(self, ctx):
        self.ctx = ctx
        self._key = os.urandom(32)
        self._lock = threading.Lock()
        self._objects = {}  # (bucket, key) -> {"acl", "data"}

    def _signature(self, op, bucket, key, acl, expires):
        text = "\n".join((op, bucket, key, acl, expires)).encode("utf-8", "surrogateescape")
        return hmac.new(self._key, text, hashlib.sha256).hexdigest()

    # signing ---------------------------------------------------------------------------------

    def sign_request(self, connection, params, sender, number):
        pairs = params[1] if isinstance(params, list) and len(params) == 2 else None
        op = params[0] if pairs is not None else None
        self.ctx.calls.record(COMPONENT, "signed", op=op, pairs=pairs)
        if self.ctx.faults.active("s3-sign-refuse"):
            return [jsonrpc.error_answer(ACCESS_DENIED, sender, number, "hx_AccessDenied")]
        values = self._values(op, pairs)
        if values is None:
            return [jsonrpc.error_answer(DATA_CONTENT_ERROR, sender, number)]
        expires = str(int(time.time()) + LIFETIME)
        query = {"op": op, "bucket": values["Bucket"], "key": values["Key"], "acl": values.get("ACL", ""),
                 "expires": expires}
        query["signature"] = self._signature(op, query["bucket"], query["key"], query["acl"], expires)
        url = self.ctx.front.urls()["https"] + PATH[1:] + "?" + urllib.parse.urlencode(query)
        values = [[url]] if self.ctx.faults.active("s3-sign-not-text") else [url]
        return [jsonrpc.success_answer(values, sender, number, self.ctx.faults.active("s3-sign-not-array"))]

    @staticmethod
    def _values(op, pairs):
        """The pairs as a dict when they are exactly the operation's names in order, else None."""
        if op not in PAIR_NAMES or not isinstance(pairs, list):
            return None
        if not all(isinstance(pair, list) and len(pair) == 2 and all(isinstance(part, str) for part in pair)
                   for pair in pairs):
            return None
        if [pair[0] for pair in pairs] != PAIR_NAMES[op] or not all(encodable(pair[1]) for pair in pairs):
            return None
        return dict(pairs)

    def public_data(self, key):
        """The bytes of a public-read object of that key in any bucket, else None: the bucket's
        address serves what the client stored for everybody to read."""
        with self._lock:
            for (_, stored_key), entry in self._objects.items():
                if stored_key == key and entry["acl"] == "public-read":
                    return entry["data"]
        return None

    # the store -------------------------------------------------------------------------------

    def _signed(self, request):
        """The operation, bucket, key and ACL of a request whose signature holds, else None."""
        fields = {}
        for name in ("op", "bucket", "key", "acl", "expires", "signature"):
            values = request.query.get(name)
            if values is None or len(values) != 1:
                return None
            fields[name] = values[0]
        if METHODS.get(fields["op"]) != request.method or not fields["expires"].isdigit():
            return None
        expected = self._signature(fields["op"], fields["bucket"], fields["key"], fields["acl"], fields["expires"])
        if not hmac.compare_digest(expected, fields["signature"]) or int(fields["expires"]) < time.time():
            return None
        return fields

    def read_body(self, rfile, length):
        """The body as the faults let the store read it: paced, or cut off while reading stops."""
        if self.ctx.faults.active("s3-store-stops-reading"):
            body = rfile.read(min(length, READ_BEFORE_STOP))
            while self.ctx.faults.active("s3-store-stops-reading"):
                time.sleep(0.1)
            return body
        if not self.ctx.faults.active("s3-store-slow"):
            return rfile.read(length)
        body = bytearray()
        while len(body) < length:
            chunk = rfile.read(min(length - len(body), SLOW_RATE // PACE_STEPS))
            if not chunk:
                break
            body += chunk
            time.sleep(1.0 / PACE_STEPS)
        return bytes(body)

    def serve(self, request):
        fields = self._signed(request) if request.scheme == "https" else None
        if fields and self._kept_silent():
            status = 503  # whoever sent it has given up by now
        elif len(request.body) < int(request.headers.get("Content-Length") or 0):
            status = 400  # cut short: its sender has given up
        else:
            status = self._apply(fields, request.body) if fields else 403
        self.ctx.calls.record(COMPONENT, "request", method=request.method, scheme=request.scheme,
                              op=fields and fields["op"], bucket=fields and fields["bucket"],
                              key=fields and fields["key"], status=status,
                              user_agent=request.headers.get("User-Agent"),
                              content_type=request.headers.get("Content-Type"))
        return status, "" if status < 300 else "refused"

    def _kept_silent(self):
        """Holds the request while s3-store-silent is on; true when it did."""
        held = False
        while self.ctx.faults.active("s3-store-silent"):
            held = True
            time.sleep(0.1)
        return held

    def _apply(self, fields, body):
        target = (fields["bucket"], fields["key"])
        with self._lock:
            if fields["op"] == "putObject":
                if self.ctx.faults.active("s3-put-forbidden"):
                    return 403
                self._objects[target] = {"acl": "private", "data": bytes(body)}
                return 200
            if fields["op"] == "putObjectAcl":
                if target not in self._objects:
                    return 404
                if self.ctx.faults.active("s3-acl-fail"):
                    return 500
                self._objects[target]["acl"] = fields["acl"]
                return 200
            self._objects.pop(target, None)
            return 204

    def objects(self, request):
        with self._lock:
            listed = sorted(self._objects.items())
        return {"objects": [{"bucket": bucket, "key": key, "acl": entry["acl"], "size": len(entry["data"]),
                             "data": base64.b64encode(entry["data"]).decode()}
                            for (bucket, key), entry in listed]}


def public_object(key):
    """The bytes of a public-read object of that key while the store runs, else None."""
    return _store.public_data(key) if _store is not None else None


def start(ctx):
    global _store
    _store = ObjectStore(ctx)
    declare_faults(ctx)
    jsonrpc.server().register_method(METHOD, _store.sign_request)
    ctx.front.register(PATH, _store.serve, read_body=_store.read_body)
    ctx.control.register("s3_objects", _store.objects)
    ctx.publish(COMPONENT, {"method": METHOD, "store": ctx.front.urls()["https"] + PATH[1:]})


def stop():
    global _store
    _store = None
