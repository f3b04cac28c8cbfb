"""The SSH server: OpenSSH sshd on the server host's port 2222 and on 127.0.0.1:443 (the fixed
destination of the HTTP tunnel). Every run makes its own host keys and client keys; the running
user logs in with the published client key.

Faults:
  ssh-refuse            nothing listens (connections are refused)
  ssh-direct-refuse     the SSH port refuses connections; the tunnels' destination still answers
  ssh-hang              connections are accepted and never answered
  ssh-drop              every session is cut: the current ones at once, new ones as they appear
  ssh-changed-host-key  sshd answers with another host key
  ssh-kill              sshd dies at once (SIGKILL to the listener and every session); nothing
                        listens until the fault is off"""
import errno
import os
import pwd
import shutil
import signal
import socket
import subprocess
import threading
import time

from .processes import descendants, stop_process

READY_TIMEOUT = 15.0
DROP_POLL = 0.02

_server = None


def declare_faults(ctx, on_change=lambda name: None):
    ctx.faults.declare("ssh-refuse", "sshd does not listen: connections are refused",
                       lambda on: on_change("ssh-refuse"))
    ctx.faults.declare("ssh-direct-refuse",
                       "the SSH port refuses connections; the tunnels' destination (127.0.0.1:443) still answers",
                       lambda on: on_change("ssh-direct-refuse"))
    ctx.faults.declare("ssh-hang", "connections to sshd are accepted and never answered",
                       lambda on: on_change("ssh-hang"))
    ctx.faults.declare("ssh-drop", "every ssh session is cut (the current ones at once, new ones as they appear)",
                       lambda on: on_change("ssh-drop"))
    ctx.faults.declare("ssh-changed-host-key", "sshd answers with another host key",
                       lambda on: on_change("ssh-changed-host-key"))
    ctx.faults.declare("ssh-kill", "sshd is killed with its sessions; nothing listens until the fault is off",
                       lambda on: on_change("ssh-kill"))


def keygen(*args):
    subprocess.run(("ssh-keygen", "-q", "-N", "") + args, check=True, stdin=subprocess.DEVNULL)


def public_key(path):
    with open(path + ".pub") as key:
        kind, body = key.read().split()[:2]
        return kind + " " + body


def bind_when_free(listener, address, wait=5.0):
    """Binds once the port is free: a session process of the sshd just stopped can hold its
    listening socket for a moment between its fork and its exec."""
    deadline = time.monotonic() + wait
    while True:
        try:
            listener.bind(address)
            return
        except OSError as error:
            if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                raise
            time.sleep(0.02)


class Silent:
    """Listeners that accept and hold connections without a word (the hang fault)."""

    def __init__(self, addresses):
        self._sockets = []
        self._held = []
        for address in addresses:
            listener = socket.socket()
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            bind_when_free(listener, address)
            listener.listen(64)
            self._sockets.append(listener)
            threading.Thread(target=self._accept, args=(listener,), daemon=True).start()

    def _accept(self, listener):
        while True:
            try:
                self._held.append(listener.accept()[0])
            except OSError:
                return

    def close(self):
        for item in self._sockets + self._held:
            try:
                item.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            item.close()


class SSHServer:
    def __init__(self, ctx):
        self.ctx = ctx
        self.addresses = [(ctx.server_host, 2222), (ctx.loopback, 443)]
        self.folder = ctx.path("sshd")
        os.makedirs(self.folder, mode=0o700)
        self.user = pwd.getpwuid(os.geteuid()).pw_name
        self._lock = threading.Lock()
        self._process = None
        self._silent = None
        self._dropping = threading.Event()
        self._left_running = set()  # sessions of an earlier sshd, cut at the end of the run
        self._stopped = threading.Event()
        self._make_keys()

    def path(self, name):
        return os.path.join(self.folder, name)

    def _make_keys(self):
        keygen("-t", "ed25519", "-f", self.path("host_key"))
        keygen("-t", "ed25519", "-f", self.path("changed_host_key"))
        keygen("-t", "rsa", "-b", "2048", "-m", "PEM", "-f", self.path("client_key"))
        keygen("-t", "rsa", "-b", "2048", "-m", "PEM", "-f", self.path("wrong_key"))
        shutil.copy(self.path("client_key.pub"), self.path("authorized_keys"))
        os.chmod(self.path("authorized_keys"), 0o600)

    def info(self):
        with open(self.path("client_key")) as key:
            client_key_pem = key.read()
        host_key = public_key(self.path("host_key"))
        return {"host": self.ctx.server_host, "port": 2222, "tunnel_destination": "%s:443" % self.ctx.loopback,
                "user": self.user, "client_key": self.path("client_key"), "client_key_pem": client_key_pem,
                "wrong_key": self.path("wrong_key"), "host_key": host_key,
                "changed_host_key": public_key(self.path("changed_host_key")),
                "log": self.path("sshd.log")}

    def _listening(self):
        """The addresses the current faults leave listening: without the SSH port, only the
        tunnels (whose gateway reaches 127.0.0.1:443) lead to sshd."""
        if self.ctx.faults.active("ssh-direct-refuse"):
            return self.addresses[1:]
        return list(self.addresses)

    def _config(self, host_key):
        path = self.path("sshd_config")
        lines = ["ListenAddress %s:%d" % address for address in self._listening()] + [
            "HostKey " + self.path(host_key), "PidFile none", "AuthorizedKeysFile " + self.path("authorized_keys"),
            "StrictModes no", "UsePAM no", "PasswordAuthentication no", "KbdInteractiveAuthentication no",
            "PubkeyAuthentication yes", "PermitRootLogin prohibit-password", "AllowTcpForwarding yes",
            # Remote forwardings listen where the client asks, so a refused address can be tested.
            "GatewayPorts clientspecified",
            "MaxStartups 100", "MaxSessions 100", "LogLevel VERBOSE", "SetEnv HOME=" + self.folder, ""]
        with open(path, "w") as config:
            config.write("\n".join(lines))
        return path

    def _wanted(self):
        faults = self.ctx.faults
        if faults.active("ssh-refuse") or faults.active("ssh-kill"):
            return "refuse"
        if faults.active("ssh-hang"):
            return "hang"
        return "changed_host_key" if faults.active("ssh-changed-host-key") else "host_key"

    def reconcile(self, changed=None):
        """Brings the listeners in line with the fault switches."""
        with self._lock:
            if changed == "ssh-drop":
                self._update_drop()
                return
            if changed == "ssh-kill" and self.ctx.faults.active("ssh-kill"):
                self._kill()
            self._halt()
            wanted = self._wanted()
            if wanted == "hang":
                self._silent = Silent(self._listening())
            elif wanted != "refuse":
                self._launch(wanted)
            self.ctx.calls.record("sshd", "listening", mode=wanted)

    def _launch(self, host_key):
        if os.geteuid() == 0:
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        log = open(self.path("sshd.log"), "a")
        self._process = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", self._config(host_key)],
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        deadline = time.monotonic() + READY_TIMEOUT
        pending = self._listening()
        while pending:
            if self._process.poll() is not None:
                raise RuntimeError("sshd ended with %s; see %s" % (self._process.returncode, self.path("sshd.log")))
            if time.monotonic() > deadline:
                raise RuntimeError("sshd does not listen on %s:%d" % pending[0])
            if listening(pending[0]):
                pending.pop(0)
            else:
                time.sleep(0.01)

    def _halt(self):
        if self._silent is not None:
            self._silent.close()
            self._silent = None
        if self._process is not None:
            # Sessions outlive a restart of the listener, as they do with a real server.
            self._left_running.update(descendants(self._process.pid))
            stop_process(self._process)
            self._process = None

    def _kill(self):
        """The listener dies first, as in a crash, then its sessions."""
        if self._process is not None:
            sessions = descendants(self._process.pid)
            self._process.kill()
            self._process.wait()
            self._process = None
            self._left_running.update(sessions)
        self.cut_sessions()

    def cut_sessions(self):
        sessions = set(self._left_running)
        if self._process is not None:
            sessions.update(descendants(self._process.pid))
        for pid in sessions:
            if not is_sshd(pid):
                continue  # ended meanwhile; the number may belong to someone else now
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self._left_running.clear()

    def _update_drop(self):
        if self.ctx.faults.active("ssh-drop"):
            self.cut_sessions()
            if not self._dropping.is_set():
                self._dropping.set()
                threading.Thread(target=self._keep_dropping, daemon=True).start()
        else:
            self._dropping.clear()

    def _keep_dropping(self):
        while self._dropping.is_set() and not self._stopped.is_set():
            with self._lock:
                if self.ctx.faults.active("ssh-drop"):
                    self.cut_sessions()
            time.sleep(DROP_POLL)
        self._dropping.clear()

    def stop(self):
        self._stopped.set()
        with self._lock:
            self.cut_sessions()
            self._halt()
            self.cut_sessions()


def is_sshd(pid):
    try:
        with open("/proc/%d/comm" % pid) as comm:
            return comm.read().startswith("sshd")
    except OSError:
        return False


def listening(address):
    """True once a TCP connect is taken; the probe's connection is closed at once."""
    try:
        socket.create_connection(address, timeout=0.5).close()
        return True
    except OSError:
        return False


def start(ctx):
    global _server
    _server = SSHServer(ctx)
    declare_faults(ctx, _server.reconcile)
    _server.reconcile()
    ctx.publish("sshd", _server.info())


def stop():
    global _server
    if _server is not None:
        _server.stop()
        _server = None
