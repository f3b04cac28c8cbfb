#!/usr/bin/env python3
"""A scripted RFB server for the client's tests: plays one scenario file against one connection.

Scenario lines (blank lines and lines starting with # are skipped):
  text <s>          send the text, with Python escapes (\\n, \\x00)
  send <hex>        send bytes given in hex (blanks allowed)
  repeat <n> <hex>  send the bytes n times
  deflate <hex>     send a u32 length and the bytes compressed with the connection's one
                    zlib stream (sync flush), as zlib and ZRLE rectangles carry them
  inflatebomb <n>   like deflate, with n zero bytes
  tight <s> <hex>   send a Tight compact length and the bytes compressed with Tight stream s
  tightbomb <s> <n> like tight, with n zero bytes
  tightreset <s>    start Tight stream s anew, as a control byte asks the client to
  expect <hex>      read as many bytes and fail the scenario when they differ
  read <n>          read n bytes, whatever they are
  wait              wait until the client closes the connection
  close             close the connection

With --seed OUT the server's bytes of the scenario are written to the file OUT instead (the
fuzz targets' seeds); the steps that read are skipped.

The server listens on 127.0.0.1 on a free port, prints "port <n>" and, at the end, one line
"received <hex>" with every byte it read and "ok" or "fail <reason>". The exit code is 0 for ok.
"""
import socket
import sys
import zlib


def recv_exact(conn, n, received):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError("client closed after %d of %d bytes" % (len(data), n))
        data += chunk
    received.extend(data)
    return data


def compact_length(n):
    out = bytes([n & 0x7F | (0x80 if n > 0x7F else 0)])
    if n > 0x7F:
        out += bytes([n >> 7 & 0x7F | (0x80 if n > 0x3FFF else 0)])
    if n > 0x3FFF:
        out += bytes([n >> 14 & 0xFF])
    return out


def run(conn, lines):
    received = bytearray()
    compressor = zlib.compressobj()
    tight_streams = {}
    failure = None
    try:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if word == "text":
                conn.sendall(rest.encode("latin-1").decode("unicode_escape").encode("latin-1"))
            elif word == "send":
                conn.sendall(bytes.fromhex(rest))
            elif word == "repeat":
                count, _, data = rest.partition(" ")
                conn.sendall(bytes.fromhex(data) * int(count))
            elif word in ("deflate", "inflatebomb"):
                raw = bytes(int(rest)) if word == "inflatebomb" else bytes.fromhex(rest)
                data = compressor.compress(raw) + compressor.flush(zlib.Z_SYNC_FLUSH)
                conn.sendall(len(data).to_bytes(4, "big") + data)
            elif word in ("tight", "tightbomb"):
                stream, _, data = rest.partition(" ")
                raw = bytes(int(data)) if word == "tightbomb" else bytes.fromhex(data)
                tight = tight_streams.setdefault(stream, zlib.compressobj())
                data = tight.compress(raw) + tight.flush(zlib.Z_SYNC_FLUSH)
                conn.sendall(compact_length(len(data)) + data)
            elif word == "tightreset":
                tight_streams.pop(rest.strip(), None)
            elif word == "expect":
                wanted = bytes.fromhex(rest)
                got = recv_exact(conn, len(wanted), received)
                if got != wanted:
                    failure = "line %d: expected %s, got %s" % (number, wanted.hex(), got.hex())
                    break
            elif word == "read":
                recv_exact(conn, int(rest), received)
            elif word == "wait":
                while True:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    received.extend(chunk)
            elif word == "close":
                conn.close()
                break
            else:
                failure = "line %d: unknown step %r" % (number, word)
                break
    except (EOFError, OSError) as error:
        failure = "line %d: %s" % (number, error)
    return received, failure


class SeedWriter:
    """Stands in for the connection when seeds are written: keeps what is sent, reads nothing."""

    def __init__(self):
        self.sent = bytearray()

    def sendall(self, data):
        self.sent.extend(data)

    def recv(self, n):
        return b""

    def close(self):
        pass


def write_seed(scenario, out):
    with open(scenario) as f:
        lines = [l for l in f if l.split(" ")[0].strip() not in ("expect", "read", "wait")]
    writer = SeedWriter()
    run(writer, lines)
    with open(out, "wb") as f:
        f.write(writer.sent)


def main():
    if sys.argv[1] == "--seed":
        write_seed(sys.argv[3], sys.argv[2])
        return 0
    with open(sys.argv[1]) as f:
        lines = f.readlines()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(60)
    print("port %d" % listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    conn.settimeout(60)
    received, failure = run(conn, lines)
    print("received " + bytes(received).hex(), flush=True)
    print("fail " + failure if failure else "ok", flush=True)
    return 1 if failure else 0


if __name__ == "__main__":
    sys.exit(main())
