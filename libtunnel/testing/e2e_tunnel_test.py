#!/usr/bin/env python3
"""End-to-end checks of the tunnel client program on loopback:
ssh -> tunnel client -> [tinyproxy or squid] -> [stunnel, TLS with a test CA] -> test gateway -> sshd.

Usage: e2e_tunnel_test.py <tunnelclient program> <scenario>
Each scenario starts its own peers on free ports in its own temporary folder."""
import hashlib
import os
import resource
import signal
import subprocess
import sys

from peers import Peers

# Exit values of the tunnel client.
EXIT_SETUP_FAILED = 1
EXIT_TUNNEL_CONNECT_FAILED = 3
EXIT_PROXY_AUTH_FAILED = 4
EXIT_DESTINATION_UNREACHABLE = 8
EXIT_STOPPED_BY_USER = 16

LOGIN = ("tunneluser", "Pa55word")
# Every upload request carries at most 8 KiB, and each waits at least one 10 ms poll of the HTTP
# transfers: a few MB where the test is about the bytes, 1 MB where it is about the route.
PAYLOAD_BYTES = 1024 * 1024
LARGE_PAYLOAD_BYTES = 4 * 1024 * 1024
FAST_POLLING = ["--minPoll", "1", "--fastSend", "0"]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def stop_client(client):
    client.terminate()
    code = client.wait(timeout=30)
    check(code == EXIT_STOPPED_BY_USER, "tunnel client ended with %s after SIGTERM" % code)


def exit_code_within(client, seconds):
    """The client's exit code, or None when it still ran after the seconds (it is killed then)."""
    try:
        return client.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        client.kill()
        client.wait()
        return None


def ssh_roundtrip(peers, client_binary, gateway_url, extra=(), payload_bytes=PAYLOAD_BYTES, log_level=1,
                  client_environment=None):
    """Sends a file up through the tunnel and reads it back down; client_environment is added to
    the tunnel client's alone."""
    peers.start_sshd()
    client, tunnel_port = peers.start_tunnel_client(client_binary, gateway_url, peers.ssh_port, extra, log_level,
                                                    client_environment)
    source = peers.path("payload.bin")
    with open(source, "wb") as data:
        data.write(os.urandom(payload_bytes))
    uploaded = peers.path("uploaded.bin")
    with open(source, "rb") as data:
        peers.run(peers.ssh_command(tunnel_port, "cat > '%s'" % uploaded), stdin=data, timeout=50)
    check(digest(uploaded) == digest(source), "the uploaded file differs")
    downloaded = peers.path("downloaded.bin")
    with open(downloaded, "wb") as data:
        peers.run(peers.ssh_command(tunnel_port, "cat '%s'" % uploaded), stdout=data, timeout=50)
    check(digest(downloaded) == digest(source), "the downloaded file differs")
    answer = peers.run(peers.ssh_command(tunnel_port, "echo tunnel-ok"), capture_output=True, text=True, timeout=30)
    check(answer.stdout.strip() == "tunnel-ok", "unexpected answer %r" % answer.stdout)
    stop_client(client)
    with open(peers.path("tunnel.log")) as log:
        text = log.read()
    check("Connected to tunnel, tunnel connected to destination" in text, "no tunnel connection in the log")
    return text


def scenario_plain(peers, binary):
    gateway = peers.start_gateway()
    ssh_roundtrip(peers, binary, "http://127.0.0.1:%d" % gateway, FAST_POLLING, LARGE_PAYLOAD_BYTES)


def scenario_proxy(peers, binary):
    gateway = peers.start_gateway()
    proxy = peers.start_tinyproxy()
    ssh_roundtrip(peers, binary, "http://127.0.0.1:%d/" % gateway, ["--proxy", "127.0.0.1:%d" % proxy],
                  PAYLOAD_BYTES)


def scenario_proxy_basic_auth(peers, binary):
    gateway = peers.start_gateway()
    proxy = peers.start_tinyproxy(LOGIN)
    log = ssh_roundtrip(peers, binary, "http://127.0.0.1:%d" % gateway,
                        ["--proxy", "%s:%s@127.0.0.1:%d" % (LOGIN + (proxy,)), "--pauth", "Basic",
                         ] + FAST_POLLING, 2 * PAYLOAD_BYTES, log_level=0)
    # The login must never reach the log, not even Base64-encoded inside a header line.
    import base64
    secret = base64.b64encode(("%s:%s" % LOGIN).encode()).decode()
    check(LOGIN[1] not in log and secret not in log, "the proxy login reached the tunnel log")
    check("Proxy-Authorization: [hidden]" in log, "no redacted authorization line in the curl debug log")


def scenario_https_proxy_basic_auth(peers, binary):
    gateway = peers.start_gateway()
    ca = peers.make_test_ca()
    tls = peers.start_stunnel(gateway)
    proxy = peers.start_tinyproxy(LOGIN)
    ssh_roundtrip(peers, binary, "https://127.0.0.1:%d" % tls,
                  ["--proxy", "%s:%s@127.0.0.1:%d" % (LOGIN + (proxy,)), "--pauth", "Basic", "--caFile", ca,
                  ] + FAST_POLLING)


def scenario_https_secrets_stay_out_of_a_key_log(peers, binary):
    """libcurl's TLS library would write every session secret to the file SSLKEYLOGFILE names,
    readable by all: a debugging setting left in the session, or another user's handed on. Its
    value, named by whoever set the environment, is logged escaped: a line end in it starts no line."""
    gateway = peers.start_gateway()
    ca = peers.make_test_ca()
    tls = peers.start_stunnel(gateway)
    key_log = peers.path("keys\nforged line.txt")
    peers.environment["SSLKEYLOGFILE"] = key_log
    log = ssh_roundtrip(peers, binary, "https://127.0.0.1:%d" % tls, ["--caFile", ca] + FAST_POLLING)
    check(not os.path.exists(key_log), "the TLS secrets were written to SSLKEYLOGFILE")
    check(log.count("SSLKEYLOGFILE is not used") == 1, "no single line says SSLKEYLOGFILE is not used")
    check("\nforged line" not in log, "the SSLKEYLOGFILE value started a line of its own")


def scenario_https_loads_no_openssl_configuration_others_may_change(peers, binary):
    """OpenSSL loads the provider modules its configuration names as libcurl starts it: one in a
    folder others may write to (another user's, handed on by "su") would run their code here.
    The module named is missing and the configuration's errors are fatal, so the tunnel works
    only while the configuration is not read."""
    gateway = peers.start_gateway()
    ca = peers.make_test_ca()
    tls = peers.start_stunnel(gateway)
    shared = peers.path("shared")
    os.mkdir(shared)
    os.chmod(shared, 0o777)
    configuration = os.path.join(shared, "openssl.cnf")
    with open(configuration, "w") as text:
        text.write("config_diagnostics = 1\nopenssl_conf = start\n[start]\nproviders = providers\n"
                   "[providers]\nplanted = planted\n[planted]\nmodule = %s\nactivate = 1\n"
                   % os.path.join(shared, "planted.so"))
    log = ssh_roundtrip(peers, binary, "https://127.0.0.1:%d" % tls, ["--caFile", ca] + FAST_POLLING,
                        client_environment={"OPENSSL_CONF": configuration})
    check(log.count("OPENSSL_CONF is not used") == 1, "no single line says OPENSSL_CONF is not used")


def scenario_proxy_digest_auth_unnamed(peers, binary):
    """A login without a method: the client finds the proxy's Digest and keeps the tunnel through a
    bulk upload, whose requests would otherwise each go out whole once without the login."""
    gateway = peers.start_gateway()
    proxy = peers.start_squid_digest(LOGIN)
    ssh_roundtrip(peers, binary, "http://127.0.0.1:%d" % gateway,
                  ["--proxy", "%s:%s@127.0.0.1:%d" % (LOGIN + (proxy,))] + FAST_POLLING)


def expect_exit(peers, binary, gateway_url, flags, expected):
    """One ssh attempt through a tunnel that cannot be made; the client must end with expected."""
    if not hasattr(peers, "ssh_port"):
        peers.start_sshd()
    client, tunnel_port = peers.start_tunnel_client(binary, gateway_url, peers.ssh_port, flags)
    attempt = subprocess.run(peers.ssh_command(tunnel_port, "true"), env=peers.environment, capture_output=True,
                             timeout=30)
    check(attempt.returncode != 0, "ssh got through a tunnel that should fail")
    code = client.wait(timeout=30)
    check(code == expected, "tunnel client ended with %s, expected %s" % (code, expected))


def scenario_proxy_refuses_credentials(peers, binary):
    gateway = peers.start_gateway()
    proxy = peers.start_tinyproxy(LOGIN)
    url = "http://127.0.0.1:%d" % gateway
    # Without a login the proxy demands one (407).
    expect_exit(peers, binary, url, ["--proxy", "127.0.0.1:%d" % proxy, "--pauth", "Basic", "--dtuncon"],
                EXIT_PROXY_AUTH_FAILED)
    # A wrong login: this proxy answers 401, which is any other failed status to the client.
    expect_exit(peers, binary, url, ["--proxy", "%s:wrong@127.0.0.1:%d" % (LOGIN[0], proxy), "--pauth", "Basic",
                                     "--dtuncon"], EXIT_TUNNEL_CONNECT_FAILED)
    # An https gateway is reached through the proxy's CONNECT, which the proxy refuses alike.
    ca = peers.make_test_ca()
    tls = peers.start_stunnel(gateway)
    expect_exit(peers, binary, "https://127.0.0.1:%d" % tls,
                ["--proxy", "127.0.0.1:%d" % proxy, "--pauth", "Basic", "--caFile", ca, "--dtuncon"],
                EXIT_PROXY_AUTH_FAILED)


def scenario_untrusted_certificate(peers, binary):
    gateway = peers.start_gateway()
    peers.make_test_ca()
    tls = peers.start_stunnel(gateway)
    # Without the test CA the gateway's certificate is not trusted, so no request is sent.
    expect_exit(peers, binary, "https://127.0.0.1:%d" % tls, ["--dtuncon"], EXIT_TUNNEL_CONNECT_FAILED)


def scenario_gateway_cannot_reach_destination(peers, binary):
    gateway = peers.start_gateway("connect-failed")
    expect_exit(peers, binary, "http://127.0.0.1:%d" % gateway, ["--dtundestcon"], EXIT_DESTINATION_UNREACHABLE)


def scenario_gateway_faults_keep_client_running(peers, binary):
    """Bad answers end the one connection; without dtuncon the client keeps listening."""
    for fault in ("bad-handle", "garbage", "http-404", "wired-500", "close-after-connect"):
        with Peers() as inner:
            gateway = inner.start_gateway(fault)
            inner.start_sshd()
            client, tunnel_port = inner.start_tunnel_client(binary, "http://127.0.0.1:%d" % gateway, inner.ssh_port,
                                                            ["--dtundestcon"])
            for _ in range(2):
                attempt = subprocess.run(inner.ssh_command(tunnel_port, "true"), env=inner.environment,
                                         capture_output=True, timeout=30)
                check(attempt.returncode != 0, "ssh got through gateway fault %s" % fault)
            check(client.poll() is None, "the client stopped on gateway fault %s" % fault)
            stop_client(client)


def scenario_sigint_stops_unless_it_was_ignored_at_the_start(peers, binary):
    """A terminal's Ctrl-C stops the client; one started with SIGINT ignored (nohup, a shell's
    background job without job control) is not the terminal's and tunnels on."""
    gateway = peers.start_gateway()
    peers.start_sshd()
    for ignored in (False, True):
        client, tunnel_port = peers.start_tunnel_client(
            binary, "http://127.0.0.1:%d" % gateway, peers.ssh_port,
            preexec_fn=(lambda: signal.signal(signal.SIGINT, signal.SIG_IGN)) if ignored else None)
        client.send_signal(signal.SIGINT)
        if not ignored:
            code = client.wait(timeout=30)
            check(code == EXIT_STOPPED_BY_USER, "tunnel client ended with %s after SIGINT" % code)
            continue
        try:
            code = client.wait(timeout=1)
        except subprocess.TimeoutExpired:
            code = None
        check(code is None, "the client started with SIGINT ignored ended with %s on it" % code)
        answer = peers.run(peers.ssh_command(tunnel_port, "echo tunnel-ok"), capture_output=True, text=True,
                           timeout=30)
        check(answer.stdout.strip() == "tunnel-ok", "unexpected answer %r" % answer.stdout)
        stop_client(client)


def scenario_stop_signals_stop_also_when_started_blocked(peers, binary):
    """A starter whose thread had SIGTERM and SIGINT blocked hands that mask on through exec: the
    client still stops on each of them, instead of leaving it pending for the whole run."""
    gateway = peers.start_gateway()
    peers.start_sshd()
    blocked = {signal.SIGTERM, signal.SIGINT}
    for number in sorted(blocked):
        client, _ = peers.start_tunnel_client(binary, "http://127.0.0.1:%d" % gateway, peers.ssh_port,
                                              preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_BLOCK, blocked))
        client.send_signal(number)
        code = exit_code_within(client, 10)
        check(code == EXIT_STOPPED_BY_USER,
              "tunnel client started with it blocked ended with %s after %s" % (code, signal.Signals(number).name))


def scenario_a_stop_pending_at_the_start_stops_with_its_exit_code(peers, binary):
    """A SIGTERM sent while the starter had it blocked is pending at exec: the client stops on it
    with its own exit code, as on a later one, instead of being killed by it before it listens."""
    gateway = peers.start_gateway()
    peers.start_sshd()

    def pending_stop():
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
        os.kill(os.getpid(), signal.SIGTERM)

    client, _ = peers.start_tunnel_client(binary, "http://127.0.0.1:%d" % gateway, peers.ssh_port,
                                          preexec_fn=pending_stop)
    code = exit_code_within(client, 10)
    check(code == EXIT_STOPPED_BY_USER, "tunnel client started with a SIGTERM pending ended with %s" % code)


def scenario_a_start_short_of_descriptors_ends_with_its_setup_exit_code(peers, binary):
    """A program started with too few descriptors for its event loop (a low limit of open files)
    says so and ends with its exit code for a failed setup, instead of aborting."""
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    for limit in (4, 5, 8):
        ended = subprocess.run([binary, "--dest", "127.0.0.1:22", "--backend", "QuvPost",
                                "--gateway", "http://127.0.0.1:1"],
                               capture_output=True, text=True, timeout=30,
                               preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, hard)))
        check(ended.returncode == EXIT_SETUP_FAILED,
              "tunnel client started with %d descriptors ended with %s: %s" % (limit, ended.returncode, ended.stderr))
        check("Too many open files" in ended.stderr and "terminate" not in ended.stderr,
              "tunnel client started with %d descriptors said %r" % (limit, ended.stderr))


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items()
             if name.startswith("scenario_")}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        print(__doc__ + "\nScenarios: " + ", ".join(sorted(SCENARIOS)))
        return 2
    binary, name = sys.argv[1], sys.argv[2]
    with Peers() as peers:
        try:
            SCENARIOS[name](peers, binary)
        except Exception:
            for log in ("tunnel.log", "sshd.log", "tinyproxy.log", "stunnel.log"):
                if os.path.exists(peers.path(log)):
                    with open(peers.path(log), errors="replace") as text:
                        print("--- %s (last lines)\n%s" % (log, "".join(text.readlines()[-40:])))
            raise
    print("%s: 1 passed, 0 failed" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
