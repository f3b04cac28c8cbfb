"""The call log: what the components saw, read by tests through the control socket."""
import threading
import time

MAX_KEPT = 20000  # oldest entries go first; sequence numbers keep counting


class CallLog:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []
        self._next = 0

    def record(self, component, event, **details):
        with self._lock:
            entry = {"seq": self._next, "time": time.time(), "component": component, "event": event}
            entry.update(details)
            self._next += 1
            self._entries.append(entry)
            if len(self._entries) > MAX_KEPT:
                del self._entries[: len(self._entries) - MAX_KEPT]

    def entries(self, component=None, since=0):
        with self._lock:
            chosen = [e for e in self._entries if e["seq"] >= since and (component is None or e["component"] == component)]
            return chosen, self._next

    def clear(self):
        with self._lock:
            self._entries = []
