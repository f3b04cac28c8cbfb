"""Fault switches: components declare the faults they can play; the command line (--fault) and the
control socket turn them on and off."""
import threading


class UnknownFault(KeyError):
    pass


class Faults:
    def __init__(self, calls):
        self._lock = threading.Lock()
        self._declared = {}  # name -> [description, on_change]
        self._active = set()
        self._calls = calls

    def declare(self, name, description, on_change=None):
        """on_change(on) runs on the thread that switches the fault, outside the lock."""
        with self._lock:
            self._declared[name] = [description, on_change]

    def active(self, name):
        with self._lock:
            return name in self._active

    def set(self, name, on):
        with self._lock:
            if name not in self._declared:
                raise UnknownFault(name)
            if on:
                self._active.add(name)
            else:
                self._active.discard(name)
            on_change = self._declared[name][1]
        self._calls.record("faults", "set", name=name, on=bool(on))
        if on_change is not None:
            on_change(bool(on))

    def describe(self):
        with self._lock:
            return {name: {"on": name in self._active, "description": entry[0]}
                    for name, entry in sorted(self._declared.items())}
