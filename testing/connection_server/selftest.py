#!/usr/bin/env python3
"""Checks that a running test connection server answers: sshd on both addresses with a login by
the published client key, the HTTP and HTTPS front, the tunnel gateway behind HTTPS reaching
sshd, the control socket with its faults and call log, the update component and the object store.
Run it as the command of `testing/connection-server run -- python3 selftest.py`."""
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

INFO = json.load(open(os.environ["MELKO_TEST_SERVER"]))
SSHD = INFO["components"]["sshd"]
WAIT = 10.0


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def control(request):
    with socket.socket(socket.AF_UNIX) as connection:
        connection.settimeout(WAIT)
        connection.connect(INFO["control"])
        connection.sendall(json.dumps(request).encode() + b"\n")
        answer = json.loads(connection.makefile().readline())
    check(answer.get("ok"), "control %r failed: %r" % (request, answer))
    return answer


def banner(host, port):
    with socket.create_connection((host, port), timeout=WAIT) as connection:
        return connection.makefile("rb").readline()


def refused(host, port):
    try:
        banner(host, port)
        return False
    except ConnectionRefusedError:
        return True


def ssh(*extra):
    known = os.path.join(INFO["folder"], "selftest_known_hosts")
    with open(known, "w") as out:
        out.write("%s %s\n" % (SSHD["host"], SSHD["host_key"]))
    return subprocess.run(["ssh", "-F", "/dev/null", "-i", SSHD["client_key"], "-o", "BatchMode=yes",
                           "-o", "IdentitiesOnly=yes", "-o", "UserKnownHostsFile=" + known,
                           "-o", "HostKeyAlias=" + SSHD["host"], "-o", "StrictHostKeyChecking=yes",
                           "-o", "ConnectTimeout=5", "-l", SSHD["user"]] + list(extra) + ["echo", "ssh-ok"],
                          capture_output=True, text=True, timeout=30)


def test_sshd():
    check(banner(SSHD["host"], SSHD["port"]).startswith(b"SSH-2.0-"), "no banner on the ssh port")
    check(banner("127.0.0.1", 443).startswith(b"SSH-2.0-"), "no banner on the tunnel destination")
    for address in (["-p", "2222", "--", SSHD["host"]], ["-p", "443", "--", "127.0.0.1"]):
        answer = ssh(*address)
        check(answer.stdout.strip() == "ssh-ok", "ssh login failed: %s" % answer.stderr)


def test_front():
    try:
        urllib.request.urlopen(INFO["front"]["http"] + "no-such-page", timeout=WAIT)
        raise AssertionError("an unknown path was served")
    except urllib.error.HTTPError as answer:
        check(answer.code == 404, "unknown path answered %d" % answer.code)


def test_gateway_over_https():
    context = ssl.create_default_context(cafile=INFO["ca_file"])
    url = INFO["components"]["tunnel_gateway"]["https"]

    def post(name, body):
        with urllib.request.urlopen(urllib.request.Request(url + name, data=body), timeout=WAIT,
                                    context=context) as answer:
            return answer.read()

    opened = post("connect.cgi", b"\x01127.0.0.1:443\x00")
    check(opened.startswith(b"OK "), "gateway connect answered %r" % opened)
    handle = struct.pack("<I", int(opened.split()[1]))
    deadline, data = time.monotonic() + WAIT, b""
    while b"\n" not in data and time.monotonic() < deadline:
        data += post("transfer.cgi", b"\x01" + handle + b"\x00")
    check(data.startswith(b"SSH-2.0-"), "no ssh banner through the gateway: %r" % data)
    post("close.cgi", b"\x01" + handle + b"\x00")
    calls = control({"op": "calls", "component": "tunnel_gateway"})["calls"]
    check(any(c["event"] == "connect" and c["destination"] == "127.0.0.1:443" and c["scheme"] == "https"
              for c in calls), "the gateway's connect is not in the call log: %r" % calls)


def test_faults():
    check("ssh-refuse" in control({"op": "faults"})["faults"], "the sshd faults are not declared")
    control({"op": "fault", "name": "ssh-refuse", "on": True})
    check(refused(SSHD["host"], SSHD["port"]), "sshd still answers with the refuse fault on")
    control({"op": "fault", "name": "ssh-refuse", "on": False})
    check(banner(SSHD["host"], SSHD["port"]).startswith(b"SSH-2.0-"), "sshd did not come back")
    control({"op": "fault", "name": "ssh-direct-refuse", "on": True})
    check(refused(SSHD["host"], SSHD["port"]), "the SSH port still answers with the direct-refuse fault on")
    check(banner("127.0.0.1", 443).startswith(b"SSH-2.0-"), "the tunnels' destination does not answer")
    control({"op": "fault", "name": "ssh-direct-refuse", "on": False})
    check(banner(SSHD["host"], SSHD["port"]).startswith(b"SSH-2.0-"), "the SSH port did not come back")
    control({"op": "fault", "name": "ssh-changed-host-key", "on": True})
    answer = ssh("-p", "2222", "--", SSHD["host"])
    check(answer.returncode == 255 and "Host key verification failed" in answer.stderr,
          "a changed host key was accepted: %s" % answer.stderr)
    control({"op": "fault", "name": "ssh-changed-host-key", "on": False})
    with socket.socket(socket.AF_UNIX) as connection:
        connection.connect(INFO["control"])
        connection.sendall(b'{"op": "fault", "name": "no-such-fault"}\nnot json\n')
        lines = connection.makefile()
        for _ in range(2):
            check(not json.loads(lines.readline())["ok"], "a bad control line was taken")


def test_hang_and_drop():
    control({"op": "fault", "name": "ssh-hang", "on": True})
    with socket.create_connection((SSHD["host"], SSHD["port"]), timeout=WAIT) as connection:
        connection.settimeout(0.5)
        try:
            check(not connection.recv(1), "a hanging sshd spoke")
        except socket.timeout:
            pass
    control({"op": "fault", "name": "ssh-hang", "on": False})
    session = subprocess.Popen(["ssh", "-F", "/dev/null", "-i", SSHD["client_key"], "-o", "BatchMode=yes",
                                "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                "-l", SSHD["user"], "-p", "2222", "--", SSHD["host"], "echo up; sleep 60"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    check(session.stdout.readline().strip() == "up", "the session did not start")
    control({"op": "fault", "name": "ssh-drop", "on": True})
    check(session.wait(timeout=WAIT) == 255, "the session survived the drop")
    control({"op": "fault", "name": "ssh-drop", "on": False})
    check(ssh("-p", "2222", "--", SSHD["host"]).returncode == 0, "no login after the drop fault")


def test_update_component():
    """Archives by both makers carry their comment; documents, redirections, a cut and a halted
    archive and a missing file over HTTPS with the run's CA."""
    import io
    import zipfile
    update = INFO["components"]["update"]
    context = ssl.create_default_context(cafile=INFO["ca_file"])

    def fetch(name):
        try:
            with urllib.request.urlopen(update["https"] + name, timeout=WAIT, context=context) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as answer:
            return answer.code, b""

    for maker in ("zip", "zipfile"):
        control({"op": "update_archive", "name": maker + ".zip", "files": {"app/tool": "run", "app/notes": "n"},
                 "comment": "2.1", "maker": maker, "executable": ["app/tool"]})
        status, data = fetch(maker + ".zip")
        archive = zipfile.ZipFile(io.BytesIO(data))
        check(status == 200 and archive.comment == b"2.1" and archive.read("app/tool") == b"run",
              "the %s archive came back wrong" % maker)
        modes = {name: (archive.getinfo(name).external_attr >> 16) & 0o777 for name in ("app/tool", "app/notes")}
        check(modes == {"app/tool": 0o755, "app/notes": 0o644}, "the %s archive's modes: %s" % (maker, modes))
        cut_status, cut = fetch("cut/" + maker + ".zip")
        check(cut_status == 200 and len(cut) == len(data) // 2, "the cut archive is not half of it")
    control({"op": "fault", "name": "update-halt", "on": True})
    with urllib.request.urlopen(update["https"] + "halt/" + maker + ".zip", timeout=WAIT, context=context) as halted:
        check(int(halted.headers["Content-Length"]) == len(data), "the halted archive is not announced whole")
        rest = []
        reader = threading.Thread(target=lambda: rest.append(halted.read()), daemon=True)
        reader.start()
        reader.join(0.5)
        check(reader.is_alive(), "the halted archive did not halt")
        control({"op": "fault", "name": "update-halt", "on": False})
        reader.join(WAIT)
        check(rest == [data], "the halted archive did not come whole once the halt was off")
    with open(os.path.join(update["folder"], "updateinfo"), "w") as document:
        document.write("<updateinfo/>")
    check(fetch("redirect/updateinfo") == (200, b"<updateinfo/>"), "the redirection did not reach the document")
    check(fetch("missing")[0] == 404, "a missing file was served")
    try:
        urllib.request.urlopen(update["https"] + "redirect/loop", timeout=WAIT, context=context)
        raise AssertionError("the redirection loop ended")
    except urllib.error.HTTPError as answer:
        check(answer.code == 302, "the loop answered %d" % answer.code)


def test_object_store():
    """A file of the store's folder over HTTPS at the front's root, 404 for any other name, and the
    store's address in services.json; the trusted folder verifies the front as a certificate folder
    does, and only it of the two."""
    store = INFO["components"]["store"]
    with open(os.path.join(store["folder"], "picture"), "wb") as picture:
        picture.write(b"\x89PNG")
    context = ssl.create_default_context(cafile=INFO["ca_file"])
    with urllib.request.urlopen(store["https"] + "picture", timeout=WAIT, context=context) as answer:
        check(answer.status == 200 and answer.read() == b"\x89PNG", "the stored file came back wrong")
    for name in ("missing", "update/picture", ".."):
        try:
            urllib.request.urlopen(store["https"] + name, timeout=WAIT, context=context)
            raise AssertionError("%s was served" % name)
        except urllib.error.HTTPError as answer:
            check(answer.code == 404, "%s answered %d" % (name, answer.code))
    with urllib.request.urlopen(INFO["components"]["web"]["url"] + "services.json", timeout=WAIT) as answer:
        services = json.loads(answer.read())
    check(services[services.index("s3BucketUrl") + 1] == INFO["server_host"], "the store's address: %r" % services)


def test_command_line_mistakes():
    """A mistaken command line is named with what would be right, never a traceback."""
    runner = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "connection-server")
    outside = {name: value for name, value in os.environ.items() if name != "MELKO_TEST_SERVER"}
    for words, env, wanted in ((["run", "--fault", "no-such-fault", "--", "true"], os.environ, "ssh-drop"),
                               (["control", '{"op": "info"}'], outside, "$MELKO_TEST_SERVER is not set"),
                               (["control", '{"op": "info"}'], dict(outside, MELKO_TEST_SERVER="/no/such/file"),
                                "does not name the document")):
        answer = subprocess.run([sys.executable, runner] + words, env=env, capture_output=True, text=True,
                                timeout=30)
        check(answer.returncode == 2 and wanted in answer.stderr and "Traceback" not in answer.stderr,
              "%r answered %d: %s" % (words, answer.returncode, answer.stderr))


def test_own_folder():
    """With --own-folder the command starts in an empty folder of the run (copies of one test started
    side by side share no files), and a $MELKO_TEST_SERVER named relative to the caller's folder
    still names the server's document from there."""
    runner = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "connection-server")
    inner = ('import json, os, sys; print(json.dumps([os.getcwd(), os.listdir("."), '
             'json.load(open(os.environ["MELKO_TEST_SERVER"]))["control"] != ""]))')
    with tempfile.TemporaryDirectory() as caller:
        answer = subprocess.run([sys.executable, runner, "run", "--own-folder", "--", sys.executable, "-c", inner],
                                cwd=caller, env=dict(os.environ, MELKO_TEST_SERVER="server.json"),
                                capture_output=True, text=True, timeout=WAIT * 6)
        check(answer.returncode == 0, "the run answered %d: %s" % (answer.returncode, answer.stderr))
        folder, entries, read = json.loads(answer.stdout.strip().splitlines()[-1])
        check(os.path.realpath(folder) != os.path.realpath(caller) and entries == [] and read,
              "the command ran in %r holding %r, read the document: %r" % (folder, entries, read))


def test_umask():
    """The server makes its own files under the usual umask whatever the command is run with, and
    runs the command under the umask it was given: a client run under a umask of 000 refuses a
    document others may write to, and a case of that umask must still meet it."""
    runner = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "connection-server")
    inner = ('import json, os; print(json.dumps([os.umask(0), '
             'os.stat(os.environ["MELKO_TEST_SERVER"]).st_mode & 0o777]))')
    outside = {name: value for name, value in os.environ.items() if name != "MELKO_TEST_SERVER"}
    answer = subprocess.run([sys.executable, runner, "run", "--", sys.executable, "-c", inner], env=outside,
                            umask=0, capture_output=True, text=True, timeout=WAIT * 6)
    check(answer.returncode == 0, "the run answered %d: %s" % (answer.returncode, answer.stderr))
    mask, mode = json.loads(answer.stdout.strip().splitlines()[-1])
    check(mask == 0 and mode & 0o022 == 0, "the command ran under %03o, the document was %03o" % (mask, mode))


def main():
    for test in (test_sshd, test_front, test_gateway_over_https, test_faults, test_hang_and_drop,
                 test_update_component, test_object_store, test_command_line_mistakes, test_own_folder, test_umask):
        test()
        print("%s: passed" % test.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
