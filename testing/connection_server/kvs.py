"""The key-value store of the test connection server, served beside JSON-RPC (methods
"kvs::…" of the JSON-RPC component) and shared by all its connections; written from the wire
description alone.

A record is a map of string fields, named by a key. Field maps travel as arrays of [name, value]
string pairs in ascending name order; name lists as arrays of strings. Calls and answers:
  kvs::combine [key, map]                                   -> []   fields merged in
  kvs::combine_and_expire [key, map, seconds]               -> []   merged, record expires then
  kvs::expire [[keys], seconds]                             -> []   existing records expire then
  kvs::combine_and_rm_w_lockCode [key, code, map, [names]]  -> []   merged, named fields removed
      (fault kvs-writes-fail: this and kvs::combine answer 100001 and write nothing)
  kvs::combine_and_rm_after_logoff [key, code, map, [names]] -> []  nothing is written now: the
      call registers, for this connection and key, an action replacing the earlier one; when the
      connection logs off (closes, or its "auth::logoff" runs run_logoff_actions) the map is
      merged into the record and the named fields are removed from it (an action without fields
      leaves a record that no longer exists alone)
  kvs::increment [key, name, delta]                         -> [new value]; a missing field counts
      0, a field that is no integer answers 100002
  kvs::get [key]                                            -> [map]; a missing record [[]]
      (fault kvs-missing-is-error: 100417)
  kvs::remove [[keys]]                                      -> []   open subscriptions of those
      records end with 100417
  kvs::subscribe [key], kvs::subscribe_w_lockCode [key, code] -> [map] now and after each change
      (fault kvs-subscribe-times-out: 100001 at once, nothing subscribed or claimed; fault
      kvs-missing-is-error: 100417 for a missing record, nothing subscribed or claimed)
  kvs::unsubscribe [key]                                    -> []   this connection's pushes of
      the record stop; the subscription call itself stays unanswered
Lock codes: the first non-empty code given for a key claims it; another non-empty code then gets
100418; an empty code claims and checks nothing. A removed record frees its key.
Time-to-live runs on a server clock of its own that stands still until the control socket's
"kvs_advance" {"seconds": N} moves it; an expired record is removed (subscriptions end with
100417). The seconds it was moved on also put "utils::getServerTime" ahead of the wall clock
(clients read that time when they connect). "kvs_record" {"key": K} answers {"record": map or null}; "kvs_combine" {"key": K,
"fields": map} merges fields as another client's kvs::combine would.
Bad params answer 100002."""
import threading

try:
    from . import jsonrpc
except ImportError:  # run beside jsonrpc.py, outside the package
    import jsonrpc

COMPONENT = "kvs"

FAULTS = {
    "kvs-non-array-result": "key-value store: results are a text instead of an array",
    "kvs-bad-pairs": "key-value store: field maps carry a pair that is not two strings",
    "kvs-duplicate-names": "key-value store: field maps carry their first field twice, the second time changed",
    "kvs-oversize-record": "key-value store: field maps carry one more field past the client's stream cap",
    "kvs-missing-is-error": "key-value store: a missing record answers 100417 instead of [[]], to kvs::get and to "
                            "the subscriptions (which then subscribe nothing)",
    "kvs-subscribe-times-out": "key-value store: subscriptions answer 100001 (sl_TimeOut) and subscribe nothing",
    "kvs-writes-fail": "key-value store: kvs::combine and kvs::combine_and_rm_w_lockCode answer 100001 (sl_TimeOut) "
                       "and write nothing",
}

OVERSIZE = (64 << 20) + 4096


class BadParams(ValueError):
    pass


class KeyValueStore:
    def __init__(self, faults):
        self.faults = faults
        self._lock = threading.RLock()
        self._records = {}  # key -> {name: value}
        self._lock_codes = {}  # key -> claiming lock code
        self._expiry = {}  # key -> server clock second at which the record goes
        self._subscriptions = {}  # key -> [(connection, sender, number)]
        self._logoff = {}  # connection -> {key: (map, names)}
        self._clock = 0.0

    # wiring --------------------------------------------------------------------------------

    def attach(self, server):
        server.clock_ahead = self.advanced
        for method, handler in self.methods().items():
            server.register_method("kvs::" + method, self._answering(handler))
        server.on_close(self.run_logoff_actions)

    def methods(self):
        return {"combine": self._combine, "combine_and_expire": self._combine_and_expire,
                "expire": self._expire, "combine_and_rm_w_lockCode": self._combine_and_rm_w_lock_code,
                "combine_and_rm_after_logoff": self._combine_and_rm_after_logoff,
                "increment": self._increment, "get": self._get, "remove": self._remove,
                "subscribe": self._subscribe, "subscribe_w_lockCode": self._subscribe_w_lock_code,
                "unsubscribe": self._unsubscribe}

    # Answers and pushes leave while the store is locked, in the order the store made them: a
    # subscription's first answer then always comes before the pushes of later writes, and two
    # writes' pushes come in the order of the writes.
    def _answering(self, handler):
        def serve(connection, params, sender, number):
            pushes = []
            with self._lock:
                try:
                    self._expire_due(pushes)
                    outcome = handler(connection, params, (connection, sender, number), pushes)
                except BadParams:
                    outcome = 100002
                self._send(pushes)
                if isinstance(outcome, int):
                    connection.send(jsonrpc.error_answer(outcome, sender, number))
                elif outcome is not None:
                    connection.send(self._result(outcome, sender, number))
            return []
        return serve

    def _result(self, values, sender, number):
        return jsonrpc.success_answer(values, sender, number, self.faults("kvs-non-array-result"))

    def _send(self, pushes):
        for connection, answer in pushes:
            connection.send(answer)

    # the calls -----------------------------------------------------------------------------

    def _combine(self, connection, params, call, pushes):
        key, values = text(params, 0), field_map(params, 1)
        if self.faults("kvs-writes-fail"):
            return 100001
        self._write(key, values, [], pushes)
        return []

    def _combine_and_expire(self, connection, params, call, pushes):
        key, values, seconds = text(params, 0), field_map(params, 1), integer(params, 2)
        self._write(key, values, [], pushes)
        self._expiry[key] = self._clock + seconds
        return []

    def _expire(self, connection, params, call, pushes):
        keys, seconds = names(params, 0), integer(params, 1)
        for key in keys:
            if key in self._records:
                self._expiry[key] = self._clock + seconds
        return []

    def _combine_and_rm_w_lock_code(self, connection, params, call, pushes):
        key, code, values, removed = text(params, 0), text(params, 1), field_map(params, 2), names(params, 3)
        if self.faults("kvs-writes-fail"):
            return 100001
        if not self._claim(key, code):
            return 100418
        self._write(key, values, removed, pushes)
        return []

    def _combine_and_rm_after_logoff(self, connection, params, call, pushes):
        key, code, values, removed = text(params, 0), text(params, 1), field_map(params, 2), names(params, 3)
        if not self._claim(key, code):
            return 100418
        self._logoff.setdefault(connection, {})[key] = (values, removed)
        return []

    def _increment(self, connection, params, call, pushes):
        key, name, delta = text(params, 0), text(params, 1), integer(params, 2)
        record = self._records.get(key, {})
        try:
            value = int(record.get(name, "0"))
        except ValueError:
            return 100002
        value += delta
        self._write(key, {name: str(value)}, [], pushes)
        return [value]

    def _get(self, connection, params, call, pushes):
        key = text(params, 0)
        if key not in self._records and self.faults("kvs-missing-is-error"):
            return 100417
        return [self._wire_map(self._records.get(key, {}))]

    def _remove(self, connection, params, call, pushes):
        for key in names(params, 0):
            self._drop(key, pushes)
        return []

    def _subscribe(self, connection, params, call, pushes):
        key = text(params, 0)
        return self._open_subscription(key, call)

    def _subscribe_w_lock_code(self, connection, params, call, pushes):
        key, code = text(params, 0), text(params, 1)
        return self._open_subscription(key, call, code)

    def _unsubscribe(self, connection, params, call, pushes):
        key = text(params, 0)
        remaining = [entry for entry in self._subscriptions.get(key, []) if entry[0] is not connection]
        self._subscriptions[key] = remaining
        return []

    # the store -----------------------------------------------------------------------------

    def _open_subscription(self, key, call, code=""):
        if self.faults("kvs-subscribe-times-out"):
            return 100001
        if key not in self._records and self.faults("kvs-missing-is-error"):
            return 100417  # before the claim: a refused subscription claims nothing
        if not self._claim(key, code):
            return 100418
        self._subscriptions.setdefault(key, []).append(call)
        return [self._wire_map(self._records.get(key, {}))]

    def _claim(self, key, code):
        if not code:
            return True
        held = self._lock_codes.setdefault(key, code)
        return held == code

    def _write(self, key, values, removed, pushes):
        record = self._records.setdefault(key, {})
        record.update(values)
        for name in removed:
            record.pop(name, None)
        self._push(key, pushes)

    def _push(self, key, pushes):
        wire = self._wire_map(self._records.get(key, {}))
        for connection, sender, number in self._subscriptions.get(key, []):
            pushes.append((connection, self._result([wire], sender, number)))

    def _drop(self, key, pushes):
        self._records.pop(key, None)
        self._lock_codes.pop(key, None)
        self._expiry.pop(key, None)
        for connection, sender, number in self._subscriptions.pop(key, []):
            pushes.append((connection, jsonrpc.error_answer(100417, sender, number)))

    def _expire_due(self, pushes):
        for key, due in list(self._expiry.items()):
            if due <= self._clock:
                self._drop(key, pushes)

    def _wire_map(self, record):
        pairs = [[name, record[name]] for name in sorted(record)]
        if pairs and self.faults("kvs-duplicate-names"):
            pairs.insert(1, [pairs[0][0], pairs[0][1] + "-again"])
        if self.faults("kvs-bad-pairs"):
            pairs.append(["bad", 7])
        if self.faults("kvs-oversize-record"):
            pairs.append(["~oversize", "x" * OVERSIZE])
        return pairs

    # logoff, clock and inspection ----------------------------------------------------------

    def run_logoff_actions(self, connection):
        """Applies, once, the logoff actions that connection registered."""
        pushes = []
        with self._lock:
            actions = self._logoff.pop(connection, {})
            for key, (values, removed) in sorted(actions.items()):
                if values or key in self._records:  # only removals bring no removed record back
                    self._write(key, values, removed, pushes)
            for key in self._subscriptions:
                self._subscriptions[key] = [entry for entry in self._subscriptions[key]
                                            if entry[0] is not connection]
            self._send(pushes)

    def advance(self, seconds):
        pushes = []
        with self._lock:
            self._clock += seconds
            self._expire_due(pushes)
            self._send(pushes)

    def advanced(self):
        with self._lock:
            return self._clock

    def combine(self, key, values):
        """Merges the fields as a client's kvs::combine would, pushing to the subscribers."""
        pushes = []
        with self._lock:
            self._write(key, {str(name): str(value) for name, value in values.items()}, [], pushes)
            self._send(pushes)

    def record(self, key):
        with self._lock:
            record = self._records.get(key)
            return None if record is None else dict(record)


def text(params, index):
    value = element(params, index)
    if not isinstance(value, str):
        raise BadParams(index)
    return value


def integer(params, index):
    value = element(params, index)
    if not isinstance(value, int) or isinstance(value, bool):
        raise BadParams(index)
    return value


def names(params, index):
    value = element(params, index)
    if not isinstance(value, list) or not all(isinstance(name, str) for name in value):
        raise BadParams(index)
    return value


def field_map(params, index):
    value = element(params, index)
    if not isinstance(value, list):
        raise BadParams(index)
    fields = {}
    for pair in value:
        if not (isinstance(pair, list) and len(pair) >= 2 and isinstance(pair[0], str) and isinstance(pair[1], str)):
            raise BadParams(index)
        fields.setdefault(pair[0], pair[1])
    return fields


def element(params, index):
    if index >= len(params):
        raise BadParams(index)
    return params[index]


# the component ---------------------------------------------------------------------------------

_store = None


def run_logoff_actions(connection):
    """For "auth::logoff": the logoff actions of that JSON-RPC connection, applied once."""
    if _store is not None:
        _store.run_logoff_actions(connection)


def declare_faults(ctx):
    for name, description in FAULTS.items():
        ctx.faults.declare(name, description)


def attach(server, faults):
    global _store
    _store = KeyValueStore(faults)
    _store.attach(server)
    return _store


def start(ctx):
    declare_faults(ctx)
    store = attach(jsonrpc.server(), ctx.faults.active)
    ctx.control.register("kvs_advance", lambda request: store.advance(float(request.get("seconds", 0))) or {})
    ctx.control.register("kvs_record", lambda request: {"record": store.record(str(request["key"]))})
    ctx.control.register("kvs_combine", lambda request: store.combine(str(request["key"]), dict(request["fields"])) or {})
    ctx.publish(COMPONENT, {"methods": sorted("kvs::" + name for name in store.methods())})


def stop():
    global _store
    _store = None
