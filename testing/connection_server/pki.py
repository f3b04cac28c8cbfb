"""The run's own test CA and the server certificate of the HTTPS front, made with openssl; and the
system's certificate folder with that CA added (trusted_folder), which a program that trusts only
the system's folder sees in place of /etc/ssl/certs in a mount namespace of its own."""
import os
import shutil
import subprocess

SERVER_NAMES = "subjectAltName=IP:127.0.0.2,IP:127.0.0.1,DNS:localhost\n"
SYSTEM_FOLDER = "/etc/ssl/certs"
CA_NAME = "melko-test-ca.pem"


def openssl(*args):
    return subprocess.run(("openssl",) + args, check=True, capture_output=True, text=True).stdout


class TestCA:
    def __init__(self, folder):
        self.ca_file = os.path.join(folder, "ca.pem")
        self.cert_file = os.path.join(folder, "server.pem")
        self.key_file = os.path.join(folder, "server.key")
        self.trusted_folder = os.path.join(folder, "trusted_certs")
        self._make(folder)
        self._make_trusted_folder()

    def _make(self, folder):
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

    def _make_trusted_folder(self):
        """OpenSSL looks a folder's certificates up by the subject hash: the CA is added as a file of
        its own (the run folder is closed to other users) under the next free "HASH.N" link. The
        system's links point to absolute places and stay valid in the copy."""
        shutil.copytree(SYSTEM_FOLDER, self.trusted_folder, symlinks=True)
        os.chmod(self.trusted_folder, 0o755)
        shutil.copyfile(self.ca_file, os.path.join(self.trusted_folder, CA_NAME))
        os.chmod(os.path.join(self.trusted_folder, CA_NAME), 0o644)
        subject_hash = openssl("x509", "-hash", "-noout", "-in", self.ca_file).strip()
        number = 0
        while os.path.lexists(os.path.join(self.trusted_folder, "%s.%d" % (subject_hash, number))):
            number += 1
        os.symlink(CA_NAME, os.path.join(self.trusted_folder, "%s.%d" % (subject_hash, number)))
