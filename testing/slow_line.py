#!/usr/bin/env python3
"""A slow line for the end-to-end tests: a TCP relay on loopback that passes every
connection on to a target and delays each byte by a fixed latency, limits the rate of each
direction, and on command holds all bytes (a stall) or cuts every connection.

    slow_line.py --target HOST:PORT [--listen HOST] [--port N] [--latency-ms N] [--rate BYTES_PER_S]

An IPv6 target may be given in brackets, as in a URL: --target [::1]:22.
It writes "listening PORT" on standard output once it accepts connections, then reads commands
from standard input, one a line, and answers each with "ok COMMAND":
    stall   hold all bytes, of old and new connections, until "go"
    go      pass the held bytes on, with their latency counted from now
    cut     close every connection (new ones are still accepted)
    open    answers "ok open N": the connections open now
It ends when its standard input ends.
"""

import argparse
import collections
import ipaddress
import socket
import sys
import threading
import time

CHUNK = 4096
# What one direction holds at most before it stops reading: a thin line pushes back on its
# sender, as a router's queue would, instead of buffering without end.
HELD_AT_MOST = 64 * 1024


class Line:
    """What all connections share: the stall and the list of open sockets."""

    def __init__(self, latency, rate):
        self.latency = latency
        self.rate = rate
        self.changed = threading.Condition()
        self.stalled = False
        self.stall_ended = 0.0
        self.sockets = set()
        self.open = 0

    def wait_while_stalled(self):
        with self.changed:
            while self.stalled:
                self.changed.wait()
            return self.stall_ended

    def set_stalled(self, stalled):
        with self.changed:
            self.stalled = stalled
            if not stalled:
                self.stall_ended = time.monotonic()
            self.changed.notify_all()

    def opened(self, pair):
        with self.changed:
            self.sockets.update(pair)
            self.open += 1

    def closed(self, pair):
        with self.changed:
            self.sockets.difference_update(pair)
            self.open -= 1
        for sock in pair:
            sock.close()

    def open_now(self):
        with self.changed:
            return self.open

    def cut(self):
        with self.changed:
            doomed = list(self.sockets)
        for sock in doomed:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Direction:
    """One direction of one connection: a reader that stamps what arrives and a writer that
    sends it on once its latency has passed, at the line's rate."""

    def __init__(self, line, source, sink, ended):
        self.line = line
        self.source = source
        self.sink = sink
        self.ended = ended
        self.queue = collections.deque()
        self.held = 0
        self.arrived = threading.Condition()

    def start(self):
        threading.Thread(target=self.read, daemon=True).start()
        threading.Thread(target=self.write_then_end, daemon=True).start()

    def write_then_end(self):
        self.write()
        self.ended()

    def read(self):
        while True:
            try:
                data = self.source.recv(CHUNK)
            except OSError:
                data = b""
            with self.arrived:
                self.queue.append((time.monotonic(), data))
                self.held += len(data)
                self.arrived.notify_all()
                while self.held > HELD_AT_MOST:
                    self.arrived.wait()
            if not data:
                return

    def next_chunk(self):
        with self.arrived:
            while not self.queue:
                self.arrived.wait()
            return self.queue[0]

    def sent(self, data):
        with self.arrived:
            self.queue.popleft()
            self.held -= len(data)
            self.arrived.notify_all()

    def write(self):
        while True:
            stamp, data = self.next_chunk()
            stall_ended = self.line.wait_while_stalled()
            due = max(stamp, stall_ended) + self.line.latency
            time.sleep(max(0.0, due - time.monotonic()))
            if not data:
                self.close_sink()
                return
            if not self.send(data):
                self.close_source()
                self.drop()
                return
            self.sent(data)

    def send(self, data):
        for start in range(0, len(data), self.piece()):
            piece = data[start:start + self.piece()]
            self.line.wait_while_stalled()
            try:
                self.sink.sendall(piece)
            except OSError:
                return False
            if self.line.rate:
                time.sleep(len(piece) / self.line.rate)
        return True

    def piece(self):
        # small pieces at a low rate, so a stall or a cut takes effect within a fraction of a second
        return max(1, min(CHUNK, self.line.rate // 16)) if self.line.rate else CHUNK

    def drop(self):
        with self.arrived:
            self.queue.clear()
            self.held = 0
            self.arrived.notify_all()

    def close_sink(self):
        try:
            self.sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close_source(self):
        try:
            self.source.shutdown(socket.SHUT_RD)
        except OSError:
            pass


def relay(line, client, target):
    try:
        server = socket.create_connection(target)
    except OSError:
        client.close()
        return
    pair = (client, server)
    for sock in pair:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    line.opened(pair)
    directions_left = [2]
    lock = threading.Lock()

    def ended():
        # the connection is closed once both directions have passed on their end
        with lock:
            directions_left[0] -= 1
            last = directions_left[0] == 0
        if last:
            line.closed(pair)

    Direction(line, client, server, ended).start()
    Direction(line, server, client, ended).start()


def accept(line, listener, target):
    while True:
        client, _ = listener.accept()
        threading.Thread(target=relay, args=(line, client, target), daemon=True).start()


def host_port(text):
    """HOST:PORT, an IPv6 host in brackets ("[::1]:22") as in a URL."""
    host, _, port = text.rpartition(":")
    if host.startswith("[") and host.endswith("]"):
        host = host[1:-1]
    return host, int(port)


def loopback(parser, text):
    """The address the text names; ends the program with an error unless it is a loopback one.
    Names are refused too: what they resolve to is not known here."""
    try:
        address = ipaddress.ip_address(text)
    except ValueError:
        parser.error("the line runs on loopback addresses only, given as numbers, not " + text)
    if not address.is_loopback:
        parser.error("the line runs on loopback addresses only, not " + text)
    return address


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--target", required=True, type=host_port)
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="the port to listen on, 0 for any free one")
    parser.add_argument("--latency-ms", type=int, default=0)
    parser.add_argument("--rate", type=int, default=0, help="bytes per second and direction, 0 for any")
    args = parser.parse_args()
    listen = loopback(parser, args.listen)
    loopback(parser, args.target[0])
    line = Line(args.latency_ms / 1000.0, args.rate)
    listener = socket.socket(socket.AF_INET6 if listen.version == 6 else socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.listen, args.port))
    listener.listen(16)
    threading.Thread(target=accept, args=(line, listener, args.target), daemon=True).start()
    print("listening", listener.getsockname()[1], flush=True)
    commands = {"stall": lambda: line.set_stalled(True), "go": lambda: line.set_stalled(False), "cut": line.cut,
                "open": line.open_now}
    for command in sys.stdin:
        command = command.strip()
        if command in commands:
            answer = commands[command]()
            print("ok", command, *([] if answer is None else [answer]), flush=True)
        elif command:
            print("unknown", command, flush=True)


if __name__ == "__main__":
    main()
