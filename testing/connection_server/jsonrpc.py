"""The JSON-RPC side of the test connection server: 127.0.0.1:8123 inside the namespace (seen
through the client's `ssh -D`), written from the wire description alone.

Wire: each message is one compact JSON object; a client ends each with one line feed, and the
reader cuts messages by their JSON structure, so several may come in one read and one may come
in many. A call is {"method": location "/" object "::" method, "params": [...], "id": [sender,
number]}; answers are {"result": [...], "id": ...} and {"error": [code, name], "id": ...}.

Served here (location "server" or empty): "utils::getServerTime" -> [ISO 8601 text, ms] (the
wall clock plus the seconds the key-value store's clock was moved on, when it is attached),
"utils::getServerAddress" -> [list of texts] (one argument), "auth::bindEndpoint" [name, lock code] (100418
while another lock code holds the name; the same code binds again), "loopback::echo" (answers
its params), "loopback::echo_wo_args" -> [], "loopback::echoMultiple" [text, count] (count
results, then 100208; a count above 1000 is refused with 100518), and what other components add
with register_method (kvs.py, auth.py). Anything else answers
[100121, "sl_UnknownMethod"]. A call for another location is relayed to the connection bound
under that name (100209 when there is none) with a call number of the server's own; the answers
go back to the caller through the table of relayed calls.

Every message read or written is recorded in the call log (component "jsonrpc", events
"received" and "sent", text exactly as on the wire including its line feed when there was
one). The control socket gains "jsonrpc_call" (the server's own call to a bound client, for
example <home>/loopback::echo), "jsonrpc_refuse_binds" (refuse the next N binds) and
"jsonrpc_forget_names" (drop every bound name and its lock code) and "jsonrpc_server_addresses"
{"texts": [...]} (the list "utils::getServerAddress" answers from then on; ["127.0.0.1"] at start).

Components that serve further methods (the key-value store, authentication) add them with
register_method and learn of closed connections through on_close.

Run alone: python3 jsonrpc.py --listen 127.0.0.1:0 [--log FILE] [--fault NAME]...
[--refuse-binds N] [--component MODULE]... prints the bound port and serves until killed; each
MODULE beside this file is attached with MODULE.attach(server, faults); the call log then goes,
one JSON object per line, to FILE or to standard error."""
import datetime
import importlib
import json
import socket
import sys
import threading
import time

COMPONENT = "jsonrpc"
PORT = 8123
MAX_MESSAGE = 16 << 20  # a client's message past this closes its connection
OVERSIZE = (64 << 20) + 4096  # past the client's stream cap
MAX_ECHOES = 1000
MAX_RELAYED = 100000

ERRORS = {
    100001: "sl_TimeOut",
    100002: "sl_DataContentError",
    100121: "sl_UnknownMethod",
    100200: "sl_ConnectionClosed",
    100208: "sl_EndOfStream",
    100209: "sl_NotConnectedToServer",
    100417: "dl_KeyRemoved",
    100418: "dl_WrongLockCode",
    100518: "hx_WrongParameter",
    100583: "hx_OutOfRessource",
}

FAULTS = {
    "jsonrpc-silence": "JSON-RPC: calls are read and never answered",
    "jsonrpc-drop-mid-call": "JSON-RPC: the connection is closed when a call arrives",
    "jsonrpc-non-array-result": "JSON-RPC: results are a text instead of an array",
    "jsonrpc-wrong-id": "JSON-RPC: answers carry a call number that was never sent",
    "jsonrpc-bad-time": "JSON-RPC: utils::getServerTime answers a time text that does not parse",
    "jsonrpc-refuse-bind": "JSON-RPC: auth::bindEndpoint answers 100418 to every name",
    "jsonrpc-hold-bind": "JSON-RPC: auth::bindEndpoint is answered only once the fault is off",
    "jsonrpc-byte-splits": "JSON-RPC: answers are written one byte per send",
    "jsonrpc-oversize": "JSON-RPC: answers are replaced by one text past the client's stream cap",
}


def compact(value):
    return json.dumps(value, separators=(",", ":"))


class MessageCutter:
    """Cuts JSON texts out of a byte stream by structure; whitespace between them is skipped,
    one line feed right after a text belongs to it."""

    def __init__(self):
        self.buffer = b""

    def feed(self, data):
        self.buffer += data

    def take(self, at_end=False):
        """The next complete text with its line feed, or None; raises ValueError for bytes that
        cannot begin a text and OverflowError for a text past MAX_MESSAGE."""
        start = 0
        while start < len(self.buffer) and self.buffer[start:start + 1] in b" \t\r\n":
            start += 1
        self.buffer = self.buffer[start:]
        if not self.buffer:
            return None
        if self.buffer[:1] not in b"{[":
            raise ValueError("not a JSON text: %r" % self.buffer[:32])
        end = self._structure_end()
        if end is None:
            if len(self.buffer) > MAX_MESSAGE:
                raise OverflowError("message past %d bytes" % MAX_MESSAGE)
            return None
        if end == len(self.buffer) and not at_end:
            return None  # wait for the byte after it: one line feed belongs to the message
        if self.buffer[end:end + 1] == b"\n":
            end += 1
        text, self.buffer = self.buffer[:end], self.buffer[end:]
        return text

    def _structure_end(self):
        depth, in_string, escaped = 0, False, False
        for index, byte in enumerate(self.buffer):
            if in_string:
                if escaped:
                    escaped = False
                elif byte == 0x5C:
                    escaped = True
                elif byte == 0x22:
                    in_string = False
            elif byte == 0x22:
                in_string = True
            elif byte in (0x7B, 0x5B):
                depth += 1
            elif byte in (0x7D, 0x5D):
                depth -= 1
                if depth == 0:
                    return index + 1
        return None


class Connection:
    def __init__(self, server, sock, number):
        self.server = server
        self.sock = sock
        self.number = number
        self.home = None
        self.write_lock = threading.Lock()
        self.closed = False

    def send(self, message):
        data = (compact(message) + "\n").encode()
        self.send_raw(data)

    def send_raw(self, data):
        faults = self.server.faults
        if faults("jsonrpc-oversize"):
            data = b'{"result":["' + b"x" * OVERSIZE
        self.server.record("sent", self, data)
        with self.write_lock:
            try:
                if faults("jsonrpc-byte-splits"):
                    for index in range(len(data)):
                        self.sock.sendall(data[index:index + 1])
                else:
                    self.sock.sendall(data)
            except OSError:
                pass

    def close(self):
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def serve(self):
        cutter = MessageCutter()
        try:
            while not self.closed:
                data = self.sock.recv(65536)
                cutter.feed(data)
                while True:
                    text = cutter.take(at_end=not data)
                    if text is None:
                        break
                    self.server.handle(self, text)
                if not data:
                    break
        except (ValueError, OverflowError) as failure:
            self.server.record("refused", self, str(failure).encode())
        except OSError:
            pass
        finally:
            self.close()
            self.sock.close()
            self.server.forget(self)


class JsonRpcServer:
    def __init__(self, host, port, record, faults, accept_now=True):
        self._record = record
        self.faults = faults
        self._listener = socket.create_server((host, port))
        self.address = self._listener.getsockname()
        self._lock = threading.Lock()
        self._connections = set()
        self._names = {}  # bound name -> [lock code, connection or None]
        self._relayed = {}  # (target connection, relay number) -> (caller, sender, number)
        self._own_calls = {}  # number -> [event, answer]
        self._next_relay = 0
        self._refuse_binds = 0
        self.server_addresses = ["127.0.0.1"]
        # Seconds "utils::getServerTime" runs ahead of the wall clock; the key-value store moves
        # it with its own clock, so that one control op ages both records and the server's time.
        self.clock_ahead = lambda: 0.0
        self._methods = {}  # object::method -> handler(connection, params, sender, number) -> answers
        self._close_listeners = []  # listener(connection), run once per closed connection
        self._stopping = False
        self._thread = threading.Thread(target=self._accept, daemon=True)
        if accept_now:
            self.start_accepting()

    def start_accepting(self):
        """Serves connections from now on; those made before wait in the listen queue."""
        self._thread.start()

    # connections -------------------------------------------------------------------------------

    def _accept(self):
        number = 0
        while not self._stopping:
            try:
                sock, _ = self._listener.accept()
            except OSError:
                return
            number += 1
            connection = Connection(self, sock, number)
            with self._lock:
                self._connections.add(connection)
            self.record("connected", connection, b"")
            threading.Thread(target=connection.serve, daemon=True).start()

    def register_method(self, member, handler):
        """Serves object::method with handler(connection, params, sender, number), which
        answers a list of answer objects to send now (it may send more later itself)."""
        self._methods[member] = handler

    def on_close(self, listener):
        """listener(connection) runs once when a connection has closed."""
        self._close_listeners.append(listener)

    def forget(self, connection):
        orphaned = []
        with self._lock:
            self._connections.discard(connection)
            for entry in self._names.values():
                if entry[1] is connection:
                    entry[1] = None
            for key in list(self._relayed):
                target = key[0]
                caller, sender, number = self._relayed[key]
                if caller is connection:
                    del self._relayed[key]
                elif target is connection:
                    del self._relayed[key]
                    orphaned.append((caller, sender, number))
        self.record("closed", connection, b"")
        for caller, sender, number in orphaned:
            caller.send(error_answer(100200, sender, number))
        for listener in list(self._close_listeners):
            listener(connection)

    def stop(self):
        self._stopping = True
        self._listener.close()
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            connection.close()

    def record(self, event, connection, data):
        self._record(event, connection=connection.number, home=connection.home,
                     text=data.decode("utf-8", "replace"))

    def forget_names(self):
        """Drops every bound name with its lock code, so that a new client may take any."""
        with self._lock:
            for name, entry in list(self._names.items()):
                if entry[1] is not None:
                    entry[1].home = None
            self._names.clear()

    def refuse_binds(self, count):
        with self._lock:
            self._refuse_binds = int(count)

    # messages ----------------------------------------------------------------------------------

    def handle(self, connection, text):
        self.record("received", connection, text)
        try:
            message = json.loads(text)
        except ValueError:
            return
        if not isinstance(message, dict):
            return
        ident = message.get("id")
        if not (isinstance(ident, list) and len(ident) >= 2 and isinstance(ident[0], str)
                and isinstance(ident[1], int) and not isinstance(ident[1], bool)):
            return  # nothing to answer to
        if "error" in message or ("method" not in message and "result" in message):
            self._route_answer(connection, message, ident)
        elif "method" in message:
            self._call(connection, message, ident)

    def _call(self, connection, message, ident):
        if self.faults("jsonrpc-drop-mid-call"):
            connection.close()
            return
        method, params = message.get("method"), message.get("params")
        if not isinstance(method, str) or not isinstance(params, list):
            connection.send(error_answer(100002, ident[0], ident[1]))
            return
        location, _, member = method.partition("/") if "/" in method else ("", "", method)
        location = location.strip("/ \n\r\a\t")
        if location not in ("", "server"):
            self._relay(connection, location, member, params, ident)
            return
        if self.faults("jsonrpc-silence"):
            return
        for answer in self._serve(connection, member.strip(), params, ident):
            connection.send(answer)

    def _serve(self, connection, member, params, ident):
        sender, number = ident[0], ident[1]
        if self.faults("jsonrpc-wrong-id"):
            number += 1000
        result = lambda values: success_answer(values, sender, number, self.faults("jsonrpc-non-array-result"))
        if member == "utils::getServerTime":
            now = time.time() + self.clock_ahead()
            text = datetime.datetime.fromtimestamp(int(now), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
            if self.faults("jsonrpc-bad-time"):
                text = "half past nine"
            return [result([text, int(now * 1000) % 1000])]
        if member == "utils::getServerAddress":
            return [result([list(self.server_addresses)])]
        if member == "auth::bindEndpoint":
            # Held on this connection's own thread; the client's call times out after 15 s.
            while self.faults("jsonrpc-hold-bind"):
                time.sleep(0.02)
            return [self._bind(connection, params, sender, number, result)]
        if member == "loopback::echo":
            return [result(params)]
        if member == "loopback::echo_wo_args":
            return [result([])]
        if member in self._methods:
            return self._methods[member](connection, params, sender, number)
        if member == "loopback::echoMultiple":
            if len(params) < 2 or not isinstance(params[0], str) or not isinstance(params[1], int):
                return [error_answer(100002, sender, number)]
            count = params[1] & 0xFFFFFFFF
            if count > MAX_ECHOES:
                return [error_answer(100518, sender, number)]
            return [result([params[0]]) for _ in range(count)] + [error_answer(100208, sender, number)]
        return [error_answer(100121, sender, number)]

    def _bind(self, connection, params, sender, number, result):
        if len(params) < 2 or not all(isinstance(value, str) and value for value in params[:2]) \
                or "/" in params[0]:
            return error_answer(100518, sender, number)
        name, lock_code = params[0], params[1]
        with self._lock:
            refused = self.faults("jsonrpc-refuse-bind") or self._refuse_binds > 0
            if self._refuse_binds > 0:
                self._refuse_binds -= 1
            held = self._names.get(name)
            if refused or (held is not None and held[0] != lock_code):
                return error_answer(100418, sender, number)
            for entry in self._names.values():
                if entry[1] is connection:
                    entry[1] = None
            self._names[name] = [lock_code, connection]
            connection.home = name
        return result([name])

    def _relay(self, caller, location, member, params, ident):
        with self._lock:
            entry = self._names.get(location)
            target = entry[1] if entry else None
            code = 100209 if target is None else 100583 if len(self._relayed) >= MAX_RELAYED else 0
            if code == 0:
                self._next_relay += 1
                relay = self._next_relay
                self._relayed[(target, relay)] = (caller, ident[0], ident[1])
        if code:
            caller.send(error_answer(code, ident[0], ident[1]))
            return
        target.send({"method": location + "/" + member, "params": params, "id": [ident[0], relay]})

    def _route_answer(self, connection, message, ident):
        number = ident[1]
        with self._lock:
            own = self._own_calls.get(number) if ident[0] == "server" else None
            if own is not None:
                own[1] = message
                own[0].set()
                return
            route = self._relayed.get((connection, number))
            if route is None:
                return  # an answer to nothing: dropped
            if "error" in message:
                del self._relayed[(connection, number)]
        caller, sender, original = route
        answer = dict(message)
        answer["id"] = [sender, original]
        caller.send(answer)

    def call_client(self, home, method, params, timeout=5.0):
        """The server's own call to the connection bound under home; the answer or None."""
        with self._lock:
            entry = self._names.get(home)
            target = entry[1] if entry else None
            self._next_relay += 1
            number = self._next_relay
            waiter = [threading.Event(), None]
            self._own_calls[number] = waiter
        try:
            if target is None:
                return error_answer(100209, "server", number)
            target.send({"method": home + "/" + method, "params": params, "id": ["server", number]})
            waiter[0].wait(timeout)
            return waiter[1]
        finally:
            with self._lock:
                self._own_calls.pop(number, None)


def success_answer(values, sender, number, not_an_array=False):
    return {"result": "not an array" if not_an_array else values, "id": [sender, number]}


def error_answer(code, sender, number, name=None):
    return {"error": [code, name or ERRORS.get(code, "unknown")], "id": [sender, number]}


# the component ---------------------------------------------------------------------------------

_server = None


def server():
    """The running server, for the components that add methods to it."""
    return _server


def declare_faults(ctx):
    for name, description in FAULTS.items():
        ctx.faults.declare(name, description)


def start(ctx):
    global _server
    declare_faults(ctx)
    record = lambda event, **details: ctx.calls.record(COMPONENT, event, **details)
    _server = JsonRpcServer(ctx.loopback, PORT, record, ctx.faults.active)
    ctx.control.register("jsonrpc_call", lambda request: {"answer": _server.call_client(
        str(request["home"]), str(request.get("method", "loopback::echo")), list(request.get("params", [])),
        float(request.get("timeout", 5.0)))})
    ctx.control.register("jsonrpc_forget_names", lambda request: _server.forget_names() or {})
    ctx.control.register("jsonrpc_server_addresses", lambda request: setattr(
        _server, "server_addresses", [str(text) for text in request.get("texts", [])]) or {})
    ctx.control.register("jsonrpc_refuse_binds",
                         lambda request: _server.refuse_binds(int(request.get("count", 1))) or {})
    ctx.publish(COMPONENT, {"address": "%s:%d" % (ctx.loopback, PORT)})


def stop():
    global _server
    if _server is not None:
        _server.stop()
        _server = None


def main(argv):
    listen, refuse, faults, log, components = "127.0.0.1:0", 0, set(), sys.stderr, []
    while argv:
        option = argv.pop(0)
        if option == "--listen" and argv:
            listen = argv.pop(0)
        elif option == "--refuse-binds" and argv:
            refuse = int(argv.pop(0))
        elif option == "--fault" and argv:
            faults.add(argv.pop(0))
        elif option == "--log" and argv:
            log = open(argv.pop(0), "a")
        elif option == "--component" and argv:
            components.append(argv.pop(0))
        else:
            raise SystemExit(__doc__)
    host, _, port = listen.rpartition(":")

    def record(event, **details):
        details.update(component=COMPONENT, event=event)
        print(json.dumps(details), file=log, flush=True)

    # A client may connect as soon as the port listens: its first calls must find the methods
    # of every component, so connections are served only once all are attached.
    server = JsonRpcServer(host, int(port), record, lambda name: name in faults, accept_now=False)
    server.refuse_binds(refuse)
    for name in components:
        importlib.import_module(name).attach(server, lambda name: name in faults)
    server.start_accepting()
    print(server.address[1], flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main(sys.argv[1:])
