"""The authentication side of the test connection server, served by the JSON-RPC component at
the location "server":

  "auth::loginViaUserCredentials" [account, password] -> [company id, "", supporter, company];
      an unknown account or a wrong password answers [100560, "hx_AccessDenied"]
  "auth::identify" [company id] -> [company]; an unknown company answers 100560 too
  "auth::logoff" [] -> []; runs the connection's logoff actions of the key-value component
  "legacy::trackFeatureUsage" [text, text, count] -> []; logged
Malformed params answer [100002, "sl_DataContentError"].

A supporter is ["1.0", account, display name, phone, [role names]], a company ["1.0", e-mail,
name, [its supporters]]. The accounts come from auth_accounts.json beside this file (or the
file named by $MELKO_TEST_AUTH_ACCOUNTS): each with a salted PBKDF2-HMAC-SHA256 hash of its
password, never the password itself; passwords are compared in constant time and reach no log.

Call log (component "auth"): "login" {connection, account, ok}, "identify" {connection,
companyId, ok}, "logoff" {connection, account}, "feature_usage" {connection, home,
first, second, count}. The control socket gains "auth_accounts" (the account names and their
company ids)."""
import hashlib
import hmac
import json
import os
import threading

try:
    from . import jsonrpc, kvs
except ImportError:  # run beside jsonrpc.py, outside the package
    import jsonrpc
    import kvs

COMPONENT = "auth"
ACCESS_DENIED = 100560
DATA_CONTENT_ERROR = 100002


class MethodError(Exception):
    """Raised by a method: the call is answered with this error code and name."""

    def __init__(self, code, name):
        super().__init__(code)
        self.code = code
        self.name = name


def answering(handler):
    """The JSON-RPC component's handler form of handler(connection, params) -> result values."""
    def serve(connection, params, sender, number):
        try:
            return [jsonrpc.success_answer(handler(connection, params), sender, number)]
        except MethodError as failure:
            return [jsonrpc.error_answer(failure.code, sender, number, failure.name)]
    return serve
METHODS = ("auth::loginViaUserCredentials", "auth::identify", "auth::logoff", "legacy::trackFeatureUsage")


def accounts_file():
    return os.environ.get("MELKO_TEST_AUTH_ACCOUNTS") or os.path.join(os.path.dirname(__file__), "auth_accounts.json")


def is_text(value):
    return isinstance(value, str)


def is_count(value):
    return isinstance(value, int) and not isinstance(value, bool)


class AuthServer:
    def __init__(self, config, record):
        self._iterations = int(config.get("iterations", 100000))
        self._accounts = {entry["account"]: entry for entry in config.get("accounts", [])}
        self._companies = config.get("companies", {})
        self._record = record
        self._lock = threading.Lock()
        self._logged_in = {}  # connection number -> account

    # values ----------------------------------------------------------------------------------

    @staticmethod
    def supporter(entry):
        return ["1.0", entry["account"], entry.get("displayName", ""), entry.get("phone", ""), list(entry.get("roles", []))]

    def company(self, company_id):
        company = self._companies[company_id]
        supporters = [self.supporter(entry) for entry in self._accounts.values() if entry.get("companyId") == company_id]
        return ["1.0", company.get("email", ""), company.get("name", ""), supporters]

    def _password_matches(self, entry, password):
        digest = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8", "surrogatepass"),
                                     bytes.fromhex(entry["salt"]), self._iterations)
        return hmac.compare_digest(digest.hex(), entry["hash"])

    # methods ---------------------------------------------------------------------------------

    def login(self, connection, params):
        if len(params) < 2 or not is_text(params[0]) or not is_text(params[1]):
            raise MethodError(DATA_CONTENT_ERROR, "sl_DataContentError")
        account, password = params[0], params[1]
        entry = self._accounts.get(account)
        ok = entry is not None and self._password_matches(entry, password) and entry.get("companyId") in self._companies
        self._record("login", connection=connection.number, account=account, ok=ok)
        if not ok:
            raise MethodError(ACCESS_DENIED, "hx_AccessDenied")
        with self._lock:
            self._logged_in[connection.number] = account
        return [entry["companyId"], "", self.supporter(entry), self.company(entry["companyId"])]

    def identify(self, connection, params):
        if len(params) < 1 or not is_text(params[0]):
            raise MethodError(DATA_CONTENT_ERROR, "sl_DataContentError")
        ok = params[0] in self._companies
        self._record("identify", connection=connection.number, companyId=params[0], ok=ok)
        if not ok:
            raise MethodError(ACCESS_DENIED, "hx_AccessDenied")
        return [self.company(params[0])]

    def logoff(self, connection, params):
        with self._lock:
            account = self._logged_in.pop(connection.number, None)
        kvs.run_logoff_actions(connection)
        self._record("logoff", connection=connection.number, account=account)
        return []

    def track_feature_usage(self, connection, params):
        if len(params) < 3 or not is_text(params[0]) or not is_text(params[1]) or not is_count(params[2]):
            raise MethodError(DATA_CONTENT_ERROR, "sl_DataContentError")
        self._record("feature_usage", connection=connection.number, home=connection.home, first=params[0],
                     second=params[1], count=params[2])
        return []

    def account_names(self):
        return {name: entry.get("companyId") for name, entry in self._accounts.items()}


# the component ---------------------------------------------------------------------------------

_server = None


def serve(server, record):
    """Creates the component's state and registers its methods with that JSON-RPC server."""
    global _server
    with open(accounts_file()) as source:
        config = json.load(source)
    _server = AuthServer(config, record)
    handlers = (_server.login, _server.identify, _server.logoff, _server.track_feature_usage)
    for member, handler in zip(METHODS, handlers):
        server.register_method(member, answering(handler))


def attach(server, faults):
    """For jsonrpc.py run on its own ("--component auth"): no call log of this component."""
    serve(server, lambda event, **details: None)


def start(ctx):
    serve(jsonrpc.server(), lambda event, **details: ctx.calls.record(COMPONENT, event, **details))
    ctx.control.register("auth_accounts", lambda request: {"accounts": _server.account_names()})
    ctx.publish(COMPONENT, {"methods": list(METHODS)})


def stop():
    global _server
    _server = None
