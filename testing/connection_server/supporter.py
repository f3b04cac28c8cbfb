"""The scripted supporter of a run (`run --supporter`): started once the server is up, in a
process group of its own so that its stop takes its helpers (its ssh forward) with it."""
import os
import selectors
import signal
import subprocess
import sys
import threading
import time

PROGRAM = "MELKO_SCRIPTED_SUPPORTER"
EVENTS = "MELKO_SUPPORTER_EVENTS"
SESSION_NUMBER = "MELKO_SESSION_NUMBER"
# The supporter logs in and opens his case within this time.
START_SECONDS = 180
NUMBER_PREFIX = "session-number "
# He logs off within this time once asked to end.
STOP_SECONDS = 60


def program_problem():
    """Why the supporter program cannot be started, or None."""
    program = os.environ.get(PROGRAM)
    if not program:
        return ("--supporter needs $%s naming the scripted_supporter program "
                "(scripts/run.sh --demo and the tests set it)" % PROGRAM)
    if not os.access(program, os.X_OK):
        return "$%s names %r, which is no program" % (PROGRAM, program)
    return None


class ScriptedSupporter:
    def __init__(self, script, events):
        self.script = script
        self.events = events
        self.process = None
        self.number = None

    def start(self, env, working=None):
        """Starts the supporter (in the folder working, or the current one) and waits for his session
        number; raises RuntimeError when none came."""
        command = [env[PROGRAM], "--events", self.events] + ([self.script] if self.script else [])
        self.process = subprocess.Popen(command, env=env, cwd=working, stdout=subprocess.PIPE, text=True,
                                        start_new_session=True)
        self.number = self._read_number()
        if self.number is None:
            self.stop()
            raise RuntimeError("the scripted supporter opened no case (its event log: %s)" % self.events)
        threading.Thread(target=self._pass_on_output, daemon=True).start()
        return self.number

    def _read_number(self):
        deadline = time.monotonic() + START_SECONDS
        with selectors.DefaultSelector() as selector:
            selector.register(self.process.stdout, selectors.EVENT_READ)
            while time.monotonic() < deadline:
                if not selector.select(timeout=deadline - time.monotonic()):
                    break
                line = self.process.stdout.readline()
                if not line:
                    return None
                if line.startswith(NUMBER_PREFIX):
                    return line[len(NUMBER_PREFIX):].strip()
                sys.stdout.write(line)
        return None

    def _pass_on_output(self):
        for line in self.process.stdout:
            sys.stdout.write(line)

    def stop(self):
        """Asks the supporter to end unless he ended himself (he stops his helpers), ends what is left
        of his process group after a while; answers his exit code."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=STOP_SECONDS)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        return self.process.wait()
