"""What the runner hands every component: addresses, the run folder, the test CA, the call log,
the fault switches, the HTTP front and the control socket; publish() adds a component's section
to the $MELKO_TEST_SERVER document."""
import copy
import os
import sys
import threading

from .calls import CallLog
from .control import Control
from .faults import Faults
from .front import Front
from .pki import TestCA

SERVER_HOST = "127.0.0.2"
LOOPBACK = "127.0.0.1"


class Context:
    def __init__(self, folder, verbose=False):
        self.folder = folder
        self.server_host = SERVER_HOST
        self.loopback = LOOPBACK
        self.verbose = verbose
        self.calls = CallLog()
        self.faults = Faults(self.calls)
        self.ca = TestCA(folder)
        self.front = Front(self)
        self.control = Control(self, self.path("control.sock"))
        self._lock = threading.Lock()
        self._published = {}
        # The faults `run --fault` switched on: the tests keep these on between their cases.
        self.start_faults = []

    def path(self, name):
        return os.path.join(self.folder, name)

    def log(self, text):
        if self.verbose:
            print("[connection-server] " + text, file=sys.stderr, flush=True)

    def publish(self, component, info):
        with self._lock:
            self._published[component] = copy.deepcopy(info)

    def info(self):
        with self._lock:
            components = copy.deepcopy(self._published)
        return {"server_host": self.server_host, "folder": self.folder, "control": self.control.path,
                "ca_file": self.ca.ca_file, "front": self.front.urls(), "components": components,
                "start_faults": list(self.start_faults)}
