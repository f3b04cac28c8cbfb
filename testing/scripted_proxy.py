#!/usr/bin/env python3
"""An HTTP proxy on loopback whose answers follow a script, for the tests of proxies that ask
for a login, drop the line or change their answers between tries.

    scripted_proxy.py --log FILE [--login USER:PASSWORD] ANSWER [ANSWER ...]

Each request the proxy reads takes the next answer of the script; the last one stays for every
request after it. With --login, a request that carries that login in Basic is let through
whatever the script says. The answers:
    pass          a proxy that lets the request through: CONNECT gets 200 and a relay to its
                  target, a plain request is passed to its host and the host's answer back
    407:SCHEMES   a refusal asking for a login, with one Proxy-Authenticate line per scheme of
                  the comma-separated list (Basic, Digest, NTLM); the connection stays open
    drop407       a refusal asking for Basic, after which the proxy closes the connection at once;
                  drop407:SCHEMES asks for the schemes of the list as 407:SCHEMES does; its page
                  is 4070 bytes long, so that a header line's value begins with 407 too
    close407      the same refusal, announcing the close with "Connection: close" (also with
                  :SCHEMES)
    slow407:MS    a refusal asking for Basic, written a byte every MS milliseconds
    502           a Bad Gateway answer, then the connection is closed
The proxy writes "listening PORT" on standard output once it accepts connections; FILE gets one
line a request: its number, method, target and the scheme of its Proxy-Authorization ("-" when
it had none; for Basic "Basic:" and the user name). It runs until it is ended by a signal.
"""

import argparse
import base64
import signal
import socket
import threading
import time

HEAD_AT_MOST = 64 * 1024
# What a challenge of the scheme carries after its name: Digest needs a nonce to answer.
CHALLENGE_PARAMETERS = {"Basic": ' realm="script"', "Digest": ' realm="script", nonce="5cr1pt3d"'}


class Script:
    def __init__(self, answers, log, login):
        self.answers = answers
        self.log = log
        self.passed = "Basic " + base64.b64encode(login.encode()).decode() if login else None
        self.count = 0
        self.lock = threading.Lock()

    def next_answer(self, method, target, authorization):
        with self.lock:
            answer = self.answers[min(self.count, len(self.answers) - 1)]
            self.count += 1
            scheme = login_shown(authorization)
            with open(self.log, "a", encoding="utf-8") as log:
                log.write(f"{self.count} {method} {target} {scheme}\n")
            return "pass" if self.passed and authorization == self.passed else answer


def login_shown(authorization):
    # The scheme, and for Basic the user name too; never a password.
    if not authorization:
        return "-"
    scheme, _, value = authorization.partition(" ")
    if scheme != "Basic":
        return scheme
    try:
        return "Basic:" + base64.b64decode(value).decode("utf-8", "replace").partition(":")[0]
    except ValueError:
        return "Basic:?"


def read_head(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = connection.recv(4096)
        if not piece or len(data) > HEAD_AT_MOST:
            return None, b""
        data += piece
    head, rest = data.split(b"\r\n\r\n", 1)
    return head.decode("latin-1").split("\r\n"), rest


def header(lines, name):
    for line in lines[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == name:
            return value.strip()
    return ""


def read_body(connection, lines, rest):
    length = int(header(lines, "content-length") or 0)
    while len(rest) < length:
        piece = connection.recv(4096)
        if not piece:
            break
        rest += piece
    return rest[:length]


def refusal(schemes, closing=False, body=b"login needed"):
    lines = ["HTTP/1.1 407 Proxy Authentication Required"] + (["Connection: close"] if closing else [])
    lines += [f"Proxy-Authenticate: {scheme}{CHALLENGE_PARAMETERS.get(scheme, '')}" for scheme in schemes]
    lines += [f"Content-Length: {len(body)}", "Content-Type: text/plain"]
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def trickle(client, data, pause):
    for byte in data:
        client.sendall(bytes([byte]))
        time.sleep(pause)


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for side in (sink, source):
        try:
            side.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def relay(client, target, first=b""):
    if first:
        target.sendall(first)
    other = threading.Thread(target=pump, args=(target, client), daemon=True)
    other.start()
    pump(client, target)
    other.join()


def host_and_port(text, default):
    host, _, port = text.rpartition(":")
    return (host, int(port)) if host and port.isdigit() else (text, default)


def pass_on(client, lines, body):
    method, target, version = lines[0].split(" ", 2)
    if method == "CONNECT":
        upstream = socket.create_connection(host_and_port(target, 443), timeout=10)
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        relay(client, upstream)
        return
    rest = target.split("://", 1)[-1]
    address, _, path = rest.partition("/")
    upstream = socket.create_connection(host_and_port(address, 80), timeout=10)
    kept = [line for line in lines[1:] if not line.lower().startswith("proxy-")]
    head = "\r\n".join([f"{method} /{path} {version}"] + kept) + "\r\n\r\n"
    relay(client, upstream, head.encode("latin-1") + body)


def serve(client, script):
    with client:
        while True:
            lines, rest = read_head(client)
            if not lines:
                return
            body = read_body(client, lines, rest)
            parts = lines[0].split(" ")
            answer = script.next_answer(parts[0], parts[1] if len(parts) > 1 else "",
                                        header(lines, "proxy-authorization"))
            if answer == "pass":
                pass_on(client, lines, body)
                return
            if answer == "502":
                client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            kind, _, schemes = answer.partition(":")
            if kind in ("drop407", "close407"):
                closing = kind == "close407"
                client.sendall(refusal(schemes.split(",") if schemes else ["Basic"], closing,
                                       body=b"login needed" if closing else b"x" * 4070))
                return
            if answer.startswith("slow407:"):
                trickle(client, refusal(["Basic"]), int(answer.split(":", 1)[1]) / 1000.0)
                continue
            client.sendall(refusal(answer.split(":", 1)[1].split(",")))


def serve_until_gone(client, script):
    # A client that gives up in the middle of an answer is one of the cases, not a fault.
    try:
        serve(client, script)
    except OSError:
        pass


def accept(listener, script):
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve_until_gone, args=(client, script), daemon=True).start()


def known(answer):
    if answer.startswith("slow407:"):
        return answer.split(":", 1)[1].isdigit()
    return answer in ("pass", "drop407", "close407", "502") or answer.startswith(("407:", "drop407:", "close407:"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--login", default="")
    parser.add_argument("answers", nargs="+")
    args = parser.parse_args()
    for answer in args.answers:
        if not known(answer):
            parser.error(f"unknown answer {answer!r}")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=accept, args=(listener, Script(args.answers, args.log, args.login)), daemon=True).start()
    print(f"listening {listener.getsockname()[1]}", flush=True)
    signal.pause()


if __name__ == "__main__":
    main()
