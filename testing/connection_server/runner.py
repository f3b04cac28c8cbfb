"""testing/connection-server: runs a command against the test connection server.

  connection-server run [--fault NAME]... [--keep] [--verbose] [--stacks-after SECONDS]
                        [--supporter [SCRIPT]] [--own-folder] -- CMD [ARG...]
      makes a private network namespace, starts the components inside it, writes what they made
      (addresses, keys, CA, control socket, the faults it started with) as JSON to the file named
      by $MELKO_TEST_SERVER (a file in the run folder when unset), runs CMD inside and stops
      everything; the exit code is CMD's. A CMD still running after --stacks-after seconds has
      the threads' stacks of it and of every process below it printed (with gdb, when
      installed), and is then waited for.
      --supporter first starts the scripted supporter (the program $MELKO_SCRIPTED_SUPPORTER
      names) with the script, or its default one: once it opened its support case, the session
      number is printed for the person at the customer's side and given to CMD as
      $MELKO_SESSION_NUMBER, the supporter's event log (a file in the run folder unless
      $MELKO_SUPPORTER_EVENTS names one) as $MELKO_SUPPORTER_EVENTS; the supporter is stopped
      when CMD ends. --own-folder starts CMD and the supporter in an empty folder of the run's
      own instead of the current one, so that runs started side by side in one folder (copies
      of one test) do not share the files their relative paths name.
  connection-server control JSON
      sends one line to the control socket of the server named by $MELKO_TEST_SERVER and prints
      the answer.
  connection-server faults
      lists the faults the components declare."""
import errno
import importlib
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile

from . import components, supporter
from .context import Context

INSIDE_MARK = "MELKO_TEST_SERVER_INSIDE"
ENV_FILE = "MELKO_TEST_SERVER"


def namespace_command():
    """Root makes a bare network namespace; anyone else maps itself to root of a user namespace."""
    if os.geteuid() == 0:
        return ["unshare", "--net", "--"]
    return ["unshare", "--map-current-user", "--net", "--keep-caps", "--"]


def enter_namespace(argv):
    env = dict(os.environ)
    env[INSIDE_MARK] = "1"
    script = os.path.abspath(sys.argv[0])
    os.execvpe("unshare", namespace_command() + [sys.executable, script] + argv, env)


def bring_up_loopback():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def load_components():
    return [importlib.import_module("." + name, __package__) for name in components.COMPONENTS]


class Server:
    """The started components of one run."""

    def __init__(self, ctx):
        self.ctx = ctx
        self.started = []

    def start(self, faults):
        self.ctx.control.start()
        self.ctx.front.start()
        for module in load_components():
            module.start(self.ctx)
            self.started.append(module)
        for name in faults:
            self.ctx.faults.set(name, True)
        self.ctx.start_faults = list(faults)

    def stop(self):
        for module in reversed(self.started):
            try:
                module.stop()
            except Exception as failure:
                print("[connection-server] stopping %s failed: %r" % (module.__name__, failure), file=sys.stderr)
        self.started = []
        self.ctx.front.stop()
        self.ctx.control.stop()


class RunOptions:
    """What `run` was asked for."""

    def __init__(self):
        self.faults, self.keep, self.verbose, self.stacks_after = [], False, False, None
        self.supporter, self.script, self.command = False, None, []
        self.own_folder = False


def parse_run(argv):
    options = RunOptions()
    while argv and argv[0] != "--":
        option = argv.pop(0)
        if option == "--fault" and argv:
            options.faults.append(argv.pop(0))
        elif option.startswith("--fault="):
            options.faults.append(option.split("=", 1)[1])
        elif option == "--keep":
            options.keep = True
        elif option == "--verbose":
            options.verbose = True
        elif option == "--stacks-after" and argv:
            options.stacks_after = float(argv.pop(0))
        elif option == "--supporter":
            options.supporter = True
            if argv and not argv[0].startswith("--"):
                options.script = os.path.abspath(argv.pop(0))
        elif option == "--own-folder":
            options.own_folder = True
        else:
            raise SystemExit("unknown option %r\n%s" % (option, __doc__))
    if not argv or len(argv) < 2:
        raise SystemExit("no command after --\n" + __doc__)
    options.command = argv[1:]
    return options


def descendants(pid):
    """pid and every process below it, parents first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        current = queue.pop(0)
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def print_stacks(pid):
    """A hung run leaves the stacks of its processes in the test's output before it is ended."""
    print("[connection-server] the command outlived its wait; the stacks of its processes:", file=sys.stderr)
    sys.stderr.flush()
    if not shutil.which("gdb"):
        return
    for process in descendants(pid):
        try:
            with open("/proc/%d/cmdline" % process, "rb") as cmdline:
                print("--- %d: %s" % (process, cmdline.read().replace(b"\0", b" ").decode(errors="replace")),
                      file=sys.stderr)
        except OSError:
            continue
        sys.stderr.flush()
        try:
            subprocess.run(["gdb", "-p", str(process), "-batch", "-ex", "thread apply all bt"],
                           stdout=sys.stderr, stderr=subprocess.DEVNULL, timeout=60, check=False)
        except subprocess.TimeoutExpired:
            print("--- gdb gave no stacks of %d within 60 s" % process, file=sys.stderr)


def wait_reporting_hang(child, stacks_after):
    if stacks_after is not None:
        try:
            return child.wait(timeout=stacks_after)
        except subprocess.TimeoutExpired:
            print_stacks(child.pid)
    return child.wait()


def start_supporter(options, ctx, env, working):
    """The scripted supporter with his case open; CMD learns its session number and his event log."""
    events = env.get(supporter.EVENTS) or ctx.path("supporter_events.log")
    scripted = supporter.ScriptedSupporter(options.script, events)
    number = scripted.start(env, working)
    print("Sitzungsnummer für den Kunden: %s" % number, flush=True)
    env[supporter.SESSION_NUMBER] = number
    env[supporter.EVENTS] = events
    return scripted


def run(argv):
    options = parse_run(list(argv))
    if os.environ.get(INSIDE_MARK) != "1":
        known = declared_faults()
        unknown = [name for name in options.faults if name not in known]
        if unknown:
            print("unknown fault %s; the faults are (connection-server faults describes them):\n  %s"
                  % (", ".join(repr(name) for name in unknown), "\n  ".join(known)), file=sys.stderr)
            return 2
        problem = options.supporter and supporter.program_problem()
        if problem:
            print(problem, file=sys.stderr)
            return 2
        enter_namespace(["run"] + list(argv))
    bring_up_loopback()
    # The server's files under the usual umask, whatever the command is run with: a client run
    # under a umask of 000 rightly refuses a document or key others may write to.
    given_umask = os.umask(0o022)
    folder = tempfile.mkdtemp(prefix="melko_test_server_")
    os.chmod(folder, 0o755)  # peers that drop privileges read their configuration here
    ctx = Context(folder, options.verbose)
    server = Server(ctx)
    scripted = None
    code = 1
    try:
        server.start(options.faults)
        env = dict(os.environ)
        env.pop(INSIDE_MARK, None)
        # Absolute: CMD may start in the run's own folder, not in the one the name was given in.
        info_file = os.path.abspath(env.get(ENV_FILE) or ctx.path("server.json"))
        env[ENV_FILE] = info_file
        with open_document(info_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, "w") as out:
            json.dump(ctx.info(), out, indent=1)
        ctx.log("ready: " + info_file)
        working = None
        if options.own_folder:
            working = ctx.path("work")
            os.mkdir(working, 0o755)
        if options.supporter:
            scripted = start_supporter(options, ctx, env, working)
        child = subprocess.Popen(options.command, env=env, cwd=working, umask=given_umask)
        forward = lambda signum, frame: child.send_signal(signum)
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, forward)
        code = wait_reporting_hang(child, options.stacks_after)
    except Exception as failure:
        print("[connection-server] %s: %s" % (type(failure).__name__, failure), file=sys.stderr)
        code = 125
    finally:
        if scripted:
            ended = scripted.stop()
            if ended not in (0, -signal.SIGTERM):
                print("[connection-server] the scripted supporter ended with %d" % ended, file=sys.stderr)
        server.stop()
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)
    return code if code >= 0 else 128 - code


def open_document(path, flags, mode):
    """The server's document at path, opened without waiting for a pipe's other end; OSError when
    something other than a regular file lies there."""
    descriptor = os.open(path, flags | os.O_NONBLOCK | os.O_CLOEXEC, 0o666)
    if not stat.S_ISREG(os.fstat(descriptor).st_mode):
        os.close(descriptor)
        raise OSError(errno.EINVAL, "not a regular file", path)
    os.set_blocking(descriptor, True)
    return os.fdopen(descriptor, mode)


def control(argv):
    if len(argv) != 1:
        raise SystemExit(__doc__)
    # Run as the command of "run" (or with the variable copied from one), never on its own.
    if not os.environ.get(ENV_FILE):
        print("control: $%s is not set; it names the document of a running server, so run this inside "
              "`connection-server run -- CMD` or copy the variable from there" % ENV_FILE, file=sys.stderr)
        return 2
    try:
        with open_document(os.environ[ENV_FILE], os.O_RDONLY, "r") as info_file:
            path = json.load(info_file)["control"]
    except (OSError, ValueError, KeyError) as failure:
        print("control: $%s does not name the document of a running server (%s)" % (ENV_FILE, failure),
              file=sys.stderr)
        return 2
    with socket.socket(socket.AF_UNIX) as connection:
        connection.connect(path)
        connection.sendall(argv[0].encode() + b"\n")
        print(connection.makefile().readline(), end="")
    return 0


def describe_faults():
    """{name: {"on", "description"}} of every fault the components declare, without starting them."""
    folder = tempfile.mkdtemp(prefix="melko_test_server_faults_")
    try:
        ctx = Context(folder)
        for module in load_components():
            declare = getattr(module, "declare_faults", None)
            if declare:
                declare(ctx)
        return ctx.faults.describe()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def declared_faults():
    return list(describe_faults())


def list_faults():
    try:
        for name, entry in describe_faults().items():
            print("%-28s %s" % (name, entry["description"]))
        sys.stdout.flush()
    except BrokenPipeError:
        # A reader that stopped early (`faults | head`) wants no more; Python's flush at its exit
        # would meet the closed pipe again, so the rest goes nowhere.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 128 + signal.SIGPIPE
    return 0


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0 if argv else 2
    commands = {"run": run, "control": control, "faults": lambda rest: list_faults()}
    if argv[0] not in commands:
        print(__doc__)
        return 2
    return commands[argv[0]](argv[1:])
