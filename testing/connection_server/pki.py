"""The run's own test CA and the server certificate of the HTTPS front, made with openssl."""
import os
import subprocess

SERVER_NAMES = "subjectAltName=IP:127.0.0.2,IP:127.0.0.1,DNS:localhost\n"


class TestCA:
    def __init__(self, folder):
        self.ca_file = os.path.join(folder, "ca.pem")
        self.cert_file = os.path.join(folder, "server.pem")
        self.key_file = os.path.join(folder, "server.key")
        self._make(folder)

    def _make(self, folder):
        def openssl(*args):
            subprocess.run(("openssl",) + args, check=True, capture_output=True)
        ca_key = os.path.join(folder, "ca.key")
        csr = os.path.join(folder, "server.csr")
        ext = os.path.join(folder, "server.ext")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Melko Test CA",
                "-keyout", ca_key, "-out", self.ca_file)
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.2", "-keyout", self.key_file,
                "-out", csr)
        with open(ext, "w") as names:
            names.write(SERVER_NAMES)
        openssl("x509", "-req", "-in", csr, "-CA", self.ca_file, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
                "-extfile", ext, "-out", self.cert_file)
