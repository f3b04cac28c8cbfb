"""The component modules the runner starts, in this order (and stops in reverse); one line each.

A component is a module of this package with
  start(ctx)         starts its servers; raises when it cannot (the run then fails)
  stop()             stops them again; bounded in time
  declare_faults(ctx) (optional) declares its faults, so `connection-server faults` lists them
ctx (context.Context) gives: server_host ("127.0.0.2") and loopback ("127.0.0.1"); folder and
path(name) (the run folder, removed at the end); ca (ca_file, cert_file, key_file of the run's test
CA); calls.record(component, event, **details); faults.declare(name, description, on_change) and
faults.active(name); front.register(path, handler, log=True) for the HTTP and HTTPS front;
control.register(op, handler) for operations on the control socket; publish(component, dict) for
its section of the $MELKO_TEST_SERVER document; log(text)."""
COMPONENTS = [
    "sshd",
    "tunnel_gateway",
    "detect",
    "jsonrpc",
    "kvs",
    "auth",
    "web",
    "update",
    "store",
    "s3",
]
