"""Loopback peers for the tunnel client's end-to-end tests and benchmark: OpenSSH sshd, the test
gateway, tinyproxy, squid with a Digest login, stunnel with a test CA, and the tunnel client
program. Every peer gets its own configuration, keys and ports in a private temporary folder and
is stopped again by the Peers object that started it."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The test gateway belongs to the test connection server; it also runs on its own.
GATEWAY = os.path.join(HERE, "..", "..", "testing", "connection_server", "tunnel_gateway.py")
READY_TIMEOUT = 15.0  # seconds for a peer to come up


class PeerError(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def program(name, *candidates):
    for path in (name,) + candidates:
        found = shutil.which(path)
        if found:
            return found
    raise PeerError("%s is missing: run scripts/setup.sh" % name)


def wait_for_port(port, process):
    deadline = time.monotonic() + READY_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise PeerError("%s ended with %s before listening" % (process.args[0], process.returncode))
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return
        except OSError:
            time.sleep(0.02)
    raise PeerError("nothing listens on port %d" % port)


def read_listening_line(process):
    """The gateway and the tunnel client print "Listening on ...:<port>" when ready."""
    line = process.stdout.readline()
    if not line.startswith("Listening on"):
        process.wait(timeout=READY_TIMEOUT)
        raise PeerError("%s did not start (exit %s): %r" % (process.args[0], process.returncode, line))
    return int(line.strip().rsplit(":", 1)[-1].rsplit(" ", 1)[-1])


class Peers:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tunnel_e2e_")
        self.processes = []
        self.environment = {k: v for k, v in os.environ.items() if k.lower() not in ("http_proxy", "https_proxy",
                                                                                         "all_proxy", "no_proxy")}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, args, extra_environment=None, **kwargs):
        process = subprocess.Popen(args, env=dict(self.environment, **(extra_environment or {})), **kwargs)
        self.processes.append(process)
        return process

    def run(self, args, **kwargs):
        return subprocess.run(args, env=self.environment, check=True, **kwargs)

    # --- OpenSSH -------------------------------------------------------------------------------
    def start_sshd(self):
        keygen = program("ssh-keygen")
        self.run([keygen, "-q", "-t", "ed25519", "-N", "", "-f", self.path("host_key")])
        self.run([keygen, "-q", "-t", "ed25519", "-N", "", "-f", self.path("user_key")])
        shutil.copy(self.path("user_key.pub"), self.path("authorized_keys"))
        os.chmod(self.path("authorized_keys"), 0o600)
        port = free_port()
        with open(self.path("sshd_config"), "w") as config:
            config.write("\n".join([
                "Port %d" % port, "ListenAddress 127.0.0.1", "HostKey " + self.path("host_key"),
                "PidFile " + self.path("sshd.pid"), "AuthorizedKeysFile " + self.path("authorized_keys"),
                "StrictModes no", "UsePAM no", "PasswordAuthentication no", "KbdInteractiveAuthentication no",
                "PubkeyAuthentication yes", "PermitRootLogin prohibit-password", "LogLevel ERROR",
                # The remote shell starts in the test folder, away from the user's own start-up files.
                "SetEnv HOME=" + self.folder, ""]))
        if os.geteuid() == 0:
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        process = self.start([program("sshd", "/usr/sbin/sshd"), "-D", "-e", "-f", self.path("sshd_config")],
                             stderr=open(self.path("sshd.log"), "w"))
        wait_for_port(port, process)
        with open(self.path("host_key.pub")) as key, open(self.path("known_hosts"), "w") as known:
            known.write("[127.0.0.1]:%d %s" % (port, key.read()))
        self.ssh_port = port
        return port

    def ssh_command(self, port, remote_command):
        """ssh with the pinned host key and the test's own user key."""
        return [program("ssh"), "-F", "/dev/null", "-p", str(port), "-i", self.path("user_key"),
                "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
                "-o", "UserKnownHostsFile=" + self.path("known_hosts"), "-o", "HostKeyAlias=[127.0.0.1]:%d" % self.ssh_port,
                "-o", "ConnectTimeout=20", "--", "127.0.0.1", remote_command]

    # --- the test gateway ----------------------------------------------------------------------
    def start_gateway(self, fault="none"):
        import sys
        process = self.start([sys.executable, GATEWAY, "--fault", fault],
                             stdout=subprocess.PIPE, text=True)
        return read_listening_line(process)

    # --- HTTPS in front of the gateway ---------------------------------------------------------
    def make_test_ca(self):
        openssl = program("openssl")
        self.run([openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tunnel Test CA",
                  "-keyout", self.path("ca.key"), "-out", self.path("ca.pem")], capture_output=True)
        self.run([openssl, "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                  "-keyout", self.path("server.key"), "-out", self.path("server.csr")], capture_output=True)
        with open(self.path("server.ext"), "w") as ext:
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        self.run([openssl, "x509", "-req", "-in", self.path("server.csr"), "-CA", self.path("ca.pem"),
                  "-CAkey", self.path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", self.path("server.ext"),
                  "-out", self.path("server.pem")], capture_output=True)
        return self.path("ca.pem")

    def start_stunnel(self, target_port):
        port = free_port()
        with open(self.path("stunnel.conf"), "w") as config:
            config.write("\n".join([
                "foreground = yes", "pid =", "debug = 3", "output = " + self.path("stunnel.log"),
                "[gateway]", "accept = 127.0.0.1:%d" % port, "connect = 127.0.0.1:%d" % target_port,
                "cert = " + self.path("server.pem"), "key = " + self.path("server.key"), ""]))
        process = self.start([program("stunnel4", "stunnel"), self.path("stunnel.conf")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(port, process)
        return port

    # --- tinyproxy -----------------------------------------------------------------------------
    def start_tinyproxy(self, login=None):
        port = free_port()
        lines = ["Port %d" % port, "Listen 127.0.0.1", "Timeout 60", "MaxClients 100", "Allow 127.0.0.1",
                 "LogFile \"%s\"" % self.path("tinyproxy.log"), "LogLevel Info",
                 "PidFile \"%s\"" % self.path("tinyproxy.pid")]
        if os.geteuid() == 0:
            lines += ["User nobody", "Group nogroup"]
            os.chmod(self.folder, 0o755)
        if login:
            lines.append("BasicAuth %s %s" % login)
        with open(self.path("tinyproxy.conf"), "w") as config:
            config.write("\n".join(lines) + "\n")
        process = self.start([program("tinyproxy"), "-d", "-c", self.path("tinyproxy.conf")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(port, process)
        return port

    # --- squid, for a proxy that asks for a Digest login ------------------------------------------
    def start_squid_digest(self, login):
        port = free_port()
        passwords = self.path("passwords")
        with open(passwords, "w") as data:
            data.write("%s:%s\n" % login)
        # squid drops to an unprivileged user that must read its files.
        os.chmod(passwords, 0o644)
        os.chmod(self.folder, 0o755)
        with open(self.path("squid.conf"), "w") as config:
            config.write("\n".join([
                "http_port 127.0.0.1:%d" % port,
                "auth_param digest program /usr/lib/squid/digest_file_auth " + passwords,
                "auth_param digest realm tunnel", "auth_param digest children 2",
                "acl login proxy_auth REQUIRED", "http_access allow login", "http_access deny all",
                "pid_filename none", "access_log none", "cache_log /dev/null", "cache deny all",
                "shutdown_lifetime 0 seconds", ""]))
        os.chmod(self.path("squid.conf"), 0o644)
        # by its full path: an ordinary user's PATH holds no /usr/sbin
        process = self.start([program("squid", "/usr/sbin/squid"), "-N", "-f", self.path("squid.conf")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(port, process)
        return port

    # --- the tunnel client ---------------------------------------------------------------------
    def start_tunnel_client(self, client, gateway_url, dest_port, extra=(), log_level=1, environment=None,
                            preexec_fn=None):
        args = [client, "--listen", "127.0.0.1:0", "--dest", "127.0.0.1:%d" % dest_port, "--backend", "QuvPost",
                "--gateway", gateway_url, "--logLevel", str(log_level), "--logFile", self.path("tunnel.log"),
                "--curlDebug"]
        args += list(extra)
        process = self.start(args, environment, stdout=subprocess.PIPE, text=True, preexec_fn=preexec_fn)
        return process, read_listening_line(process)
