"""A loopback HTTPS picture server for the tests of widgets that fetch pictures (avatar label,
dialogs with a supporter's picture) and of the updater's archives, standard library only: it
makes its own test CA and a server certificate for 127.0.0.1 with openssl in the folder it is
given, prints "port N" once it listens, and then one line "GET <path with query>" per request.

What it answers is read from <folder>/routes.json on every request: a path (without its query)
maps to a list of answers used in turn, the last one repeated:
  {"file": "red.png", "delay": 1.5}   the file's bytes as image/png, after the delay in seconds
  {"file": "a.zip", "gzip_zeros": N}  the file's bytes and N zero bytes as one gzip stream, sent
                                      with "Content-Encoding: gzip" whatever the request offered
  {"file": "a.zip", "announce": N}    the file's bytes under a Content-Length of N, then silence
  {"redirect": "/other/path"}         302 to that path
  {"endless_header": true}            a status line, then header lines without end
A file is named in the folder or by its absolute path. Any other path answers 404. New routes
count their answers from the first again."""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

FOLDER = sys.argv[1]


def openssl(*args):
    subprocess.run(["openssl", *args], cwd=FOLDER, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates():
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=avatar test CA")
    openssl("req", *curve, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(FOLDER, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Routes:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.text = None

    def answer(self, path):
        try:
            with open(os.path.join(FOLDER, "routes.json")) as f:
                text = f.read()
            routes = json.loads(text)
        except (OSError, ValueError):
            text, routes = None, {}
        answers = routes.get(path)
        with self.lock:
            if text != self.text:  # new routes count their answers from the first again
                self.text, self.counts = text, {}
            if not answers:
                return None
            n = self.counts.get(path, 0)
            self.counts[path] = n + 1
        return answers[min(n, len(answers) - 1)]


ROUTES = Routes()
PRINT = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with PRINT:
            print("GET " + self.path, flush=True)
        answer = ROUTES.answer(urllib.parse.urlsplit(self.path).path)
        if answer is None:
            self.reply(404, b"not here", "text/plain")
        elif "endless_header" in answer:
            self.send_endless_header()
        elif "redirect" in answer:
            self.send_response(302)
            self.send_header("Location", answer["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            time.sleep(answer.get("delay", 0))
            with open(os.path.join(FOLDER, answer["file"]), "rb") as f:
                body = f.read()
            if "gzip_zeros" in answer:
                self.reply_gzipped(body, answer["gzip_zeros"])
            elif "announce" in answer:
                self.send_response(200)
                self.send_header("Content-Length", str(answer["announce"]))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                time.sleep(600)
            else:
                self.reply(200, body, "image/png")

    def send_endless_header(self):
        self.wfile.write(b"HTTP/1.1 200 OK\r\n")
        line = b"X-Pad: " + b"a" * 1000 + b"\r\n"
        try:
            while True:
                self.wfile.write(line * 16)
                self.wfile.flush()
                time.sleep(0.01)
        except OSError:
            pass

    def reply_gzipped(self, body, zeros):
        packer = zlib.compressobj(9, zlib.DEFLATED, 16 + 15)
        packed = [packer.compress(body)]
        chunk = bytes(1 << 20)
        while zeros > 0:
            packed.append(packer.compress(chunk[:min(zeros, len(chunk))]))
            zeros -= len(chunk)
        packed.append(packer.flush())
        self.send_response(200)
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(sum(len(part) for part in packed)))
        self.end_headers()
        for part in packed:
            self.wfile.write(part)

    def reply(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    make_certificates()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(FOLDER, "server.pem"), os.path.join(FOLDER, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
