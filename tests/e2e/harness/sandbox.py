"""The sandbox: private namespaces, fixture server, X display, session bus,
sound server and the application, all torn down together."""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

from . import audio, certs, hosts, image
from .window import Window, ere_escape

HARNESS_DIR = os.path.dirname(os.path.abspath(__file__))
E2E_DIR = os.path.dirname(HARNESS_DIR)
REPO_DIR = os.path.dirname(os.path.dirname(E2E_DIR))
SITE_DIR = os.path.join(REPO_DIR, "tests", "fixtures", "site")
APP_ID = "de.orvinet.vardello"
SCREEN = "1920x1080x24"
# Documentation range (RFC 5737): only ever on our own veth, never routed.
VETH_ADDRESS = "192.0.2.1/24"
SINK = "vd_null"


class SandboxError(RuntimeError):
    pass


class time_limit:
    """`with time_limit(240):` raises TimeoutError in the main thread when
    the time is up, so a stuck test still unwinds through its sandbox's
    clean-up instead of being killed from outside."""

    def __init__(self, seconds):
        self.seconds = int(seconds)

    def _expired(self, signum, frame):
        raise TimeoutError(f"test took longer than {self.seconds} s")

    def __enter__(self):
        self._old = signal.signal(signal.SIGALRM, self._expired)
        signal.alarm(self.seconds)
        return self

    def __exit__(self, *exc):
        signal.alarm(0)
        signal.signal(signal.SIGALRM, self._old)
        return False


def wait_for(predicate, timeout=10, what="condition"):
    """The first true value of `predicate()`, polled until `timeout` seconds
    have passed; AssertionError then."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} not reached within {timeout} s")
        time.sleep(0.2)


class PageError(RuntimeError):
    """A script that a page ran for the test threw or rejected."""


def _read_line(fd, timeout, what):
    """One line from a pipe, or TimeoutError: start-up must never hang."""
    deadline = time.monotonic() + timeout
    buf = b""
    while not buf.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise TimeoutError(f"{what}: nothing within {timeout} s")
        part = os.read(fd, 256)
        if not part:
            raise SandboxError(f"{what}: closed before answering")
        buf += part
    return buf.decode().strip()


def _proc_stat(pid):
    """State, parent and start time of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return {"state": fields[0], "ppid": int(fields[1]), "start": int(fields[19])}


def process_alive(pid, start):
    """Whether the process `pid` that started at `start` still runs (not a zombie)."""
    stat = _proc_stat(pid)
    return bool(stat) and stat["start"] == start and stat["state"] not in ("Z", "X")


def _signal_group(pid, sig):
    try:
        os.killpg(pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


class Proc:
    """A process of the sandbox, in a process group of its own."""

    def __init__(self, popen, name, out_path=None, err_path=None):
        self.popen = popen
        self.name = name
        self.pid = popen.pid
        self.out_path = out_path
        self.err_path = err_path

    @property
    def running(self):
        return self.popen.poll() is None

    @property
    def returncode(self):
        return self.popen.poll()

    def wait_exit(self, timeout=30):
        """The exit code; TimeoutError if the process is still running."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"{self.name} (pid {self.pid}) still running after {timeout} s") from None

    def kill(self, grace=3.0):
        """SIGTERM to the whole group, SIGKILL after `grace` seconds."""
        if self.running:
            _signal_group(self.pid, signal.SIGTERM)
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        # Helpers of the process may outlive it in its group.
        _signal_group(self.pid, signal.SIGKILL)
        try:
            self.popen.wait(5)
        except subprocess.TimeoutExpired:
            pass
        return self.popen.poll()

    def close_pipes(self):
        for stream in (self.popen.stdin, self.popen.stdout, self.popen.stderr):
            if stream is not None:
                try:
                    stream.close()
                except OSError:
                    pass

    def _text(self, path):
        if not path or not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    @property
    def stdout(self):
        return self._text(self.out_path)

    @property
    def stderr(self):
        return self._text(self.err_path)


class App(Proc):
    """The application under test."""

    def __init__(self, popen, name, out_path, err_path, sandbox):
        super().__init__(popen, name, out_path, err_path)
        self.sandbox = sandbox

    def wait_window(self, title="Vardello", timeout=30):
        return self.sandbox.wait_window(title, timeout=timeout, pid=self.pid)

    def descendants(self):
        """{(pid, start time): command line} of every process the application
        started, and theirs (the web engine's processes among them)."""
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            stat = _proc_stat(int(entry))
            if stat:
                children.setdefault(stat["ppid"], []).append((int(entry), stat["start"]))
        found, todo = {}, [self.pid]
        while todo:
            for pid, start in children.get(todo.pop(), []):
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        found[(pid, start)] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
                except OSError:
                    continue
                todo.append(pid)
        return found


class Sandbox:
    """See the package's docstring for a walk-through."""

    def __init__(self, *, display=True, audio=True, dbus=True, keep=None):
        self.want_display = display
        self.want_audio = audio
        self.want_dbus = dbus
        self.keep = keep if keep is not None else bool(os.environ.get("VARDELLO_E2E_KEEP"))
        self.dir = None
        self.display = None
        self.recorder = None
        self._procs = []
        self._holder = None
        self._holder_lock = threading.Lock()
        self._cond = threading.Condition()
        self._reports = []
        self._requests = []
        self._problems = []
        self._ready = False
        self._count = 0
        self.env = {}

    # -- life cycle ---------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.close(failed=exc_type is not None)
        return False

    def start(self):
        self.dir = tempfile.mkdtemp(prefix="vardello-e2e-")
        d = self.dir
        self.home = os.path.join(d, "home")
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.cache_home = os.path.join(self.home, ".cache")
        self.runtime_dir = os.path.join(d, "run")
        self.overlay_dir = os.path.join(d, "site")
        self.log_dir = os.path.join(d, "logs")
        for p in (self.config_home, self.data_home, self.cache_home,
                  self.overlay_dir, self.log_dir, os.path.join(d, "tmp")):
            os.makedirs(p)
        os.makedirs(self.runtime_dir, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH") or "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
            "LANG": "C.UTF-8",
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "TMPDIR": os.path.join(d, "tmp"),
            "GDK_BACKEND": "x11",
            # No accessibility bus and no dconf: neither is part of the test.
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
        }
        build = os.environ.get("VARDELLO_BUILD_DIR")
        # Made once per build tree: the test CA, and GStreamer's plugin
        # registry, which costs seconds to build in every fresh HOME. Neither
        # is state of the program under test.
        self.shared_cache = os.path.join(build, "e2e-cache") if build else os.path.join(d, "cache")
        os.makedirs(self.shared_cache, exist_ok=True)
        self.env["GST_REGISTRY_1_0"] = os.path.join(self.shared_cache, "gstreamer-registry.bin")
        self._start_holder()
        if self.want_dbus:
            self._start_dbus()
        if self.want_display:
            self._start_xvfb()
        if self.want_audio:
            self._start_pulse()

    def close(self, failed=False):
        procs = list(reversed(self._procs))
        for p in procs:
            p.kill(grace=3.0 if isinstance(p, App) else 1.0)
        if self._holder is not None:
            try:
                self._holder.popen.stdin.close()
            except OSError:
                pass
            try:
                self._holder.popen.wait(5)
            except subprocess.TimeoutExpired:
                pass
            self._sweep_namespace()
            self._holder.kill(grace=1.0)
            self._holder_reader.join(5)
        if self.recorder is not None:
            self.recorder.join(5)
        for p in self.processes():
            p.close_pipes()
        if self.dir and os.path.isdir(self.dir):
            if failed or self.keep:
                print(f"harness: sandbox files kept in {self.dir}", file=sys.stderr)
            else:
                shutil.rmtree(self.dir, ignore_errors=True)

    def _sweep_namespace(self):
        """Kill whatever still lives in our network namespace (daemons that
        left their process group, for instance)."""
        try:
            ours = os.readlink(f"/proc/{self._holder.pid}/ns/net")
        except OSError:
            return
        me = os.getpid()
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in (me, self._holder.pid):
                continue
            try:
                if os.readlink(f"/proc/{entry}/ns/net") == ours:
                    os.kill(int(entry), signal.SIGKILL)
            except OSError:
                pass

    # -- processes ----------------------------------------------------------

    def _log_paths(self, name):
        self._count += 1
        base = os.path.join(self.log_dir, f"{self._count:02d}-{name}")
        return base + ".out", base + ".err"

    def _child_env(self, env):
        full = dict(self.env)
        for k, v in (env or {}).items():
            if v is None:
                full.pop(k, None)
            else:
                full[k] = str(v)
        return full

    def _wrap(self, argv):
        # Join the holder's namespaces; die with the test process even if it
        # is killed outright.
        return ["nsenter", f"--target={self._holder.pid}", "--net", "--mount",
                f"--wd={self.dir}", "--", "setpriv", "--pdeathsig", "KILL", "--",
                *[str(a) for a in argv]]

    def spawn(self, argv, *, env=None, name=None, stdin=subprocess.DEVNULL,
              stdout=None, stderr=None, pass_fds=(), cls=None):
        """Start `argv` inside the sandbox. Output goes to log files unless
        `stdout`/`stderr` are given. The sandbox kills it at the end."""
        name = name or os.path.basename(str(argv[0]))
        out_path, err_path = self._log_paths(name)
        out = open(out_path, "wb") if stdout is None else stdout
        err = open(err_path, "wb") if stderr is None else stderr
        try:
            popen = subprocess.Popen(self._wrap(argv), env=self._child_env(env),
                                     stdin=stdin, stdout=out, stderr=err,
                                     pass_fds=pass_fds, start_new_session=True,
                                     cwd=self.dir)
        finally:
            for f, given in ((out, stdout), (err, stderr)):
                if given is None:
                    f.close()
        if cls is App:
            proc = App(popen, name, out_path, err_path, self)
        else:
            proc = Proc(popen, name, out_path if stdout is None else None,
                        err_path if stderr is None else None)
        self._procs.append(proc)
        return proc

    def _run_bytes(self, argv, timeout, env=None, input=None):
        popen = subprocess.Popen(self._wrap(argv), env=self._child_env(env),
                                 stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 start_new_session=True, cwd=self.dir)
        try:
            out, err = popen.communicate(input, timeout=timeout)
        except subprocess.TimeoutExpired:
            _signal_group(popen.pid, signal.SIGKILL)
            popen.communicate()
            raise TimeoutError(f"{argv[0]} did not finish within {timeout} s") from None
        return popen.returncode, out, err

    def run(self, argv, *, timeout=30, env=None, input=None, check=False):
        """Run `argv` inside the sandbox to its end; returns a CompletedProcess
        with text output. Killed (TimeoutError) after `timeout` seconds."""
        rc, out, err = self._run_bytes(argv, timeout, env,
                                       input.encode() if isinstance(input, str) else input)
        res = subprocess.CompletedProcess(argv, rc, out.decode(errors="replace"),
                                          err.decode(errors="replace"))
        if check and rc != 0:
            raise SandboxError(f"{' '.join(map(str, argv))} exited with {rc}: {res.stderr.strip()}")
        return res

    def start_app(self, args=(), env=None, binary=None):
        """Start the application (`$VARDELLO_BIN` unless `binary` is given)."""
        binary = binary or os.environ.get("VARDELLO_BIN")
        if not binary:
            raise SandboxError("VARDELLO_BIN is not set")
        if not os.access(binary, os.X_OK):
            raise SandboxError(f"{binary} is not an executable")
        return self.spawn([os.path.abspath(binary), *args], env=env, name="app", cls=App)

    # -- namespace holder and fixture server ------------------------------------

    def _start_holder(self):
        self.tls = certs.ensure_certs(os.path.join(self.shared_cache, "tls"))
        hosts_path = os.path.join(self.dir, "hosts")
        with open(hosts_path, "w") as f:
            f.write(hosts.hosts_file_text())
        bundle = os.path.join(self.dir, "ca-certificates.crt")
        with open("/etc/ssl/certs/ca-certificates.crt", "rb") as f:
            system = f.read()
        with open(self.tls["ca"], "rb") as f:
            test_ca = f.read()
        with open(bundle, "wb") as f:
            f.write(system.rstrip(b"\n") + b"\n" + test_ca)
        self.ca_path = self.tls["ca"]
        cfg = {
            "outer_ns": {ns: os.readlink(f"/proc/self/ns/{ns}") for ns in ("net", "mnt")},
            "veth_address": VETH_ADDRESS,
            "hosts": hosts_path,
            "ca_bundle": bundle,
            "addresses": hosts.listen_addresses(),
            "port": 443,
            "cert": self.tls["cert"],
            "key": self.tls["key"],
            "site": SITE_DIR,
            "overlay": self.overlay_dir,
        }
        cfg_path = os.path.join(self.dir, "nsinit.json")
        with open(cfg_path, "w") as f:
            json.dump(cfg, f, indent=2)
        err_path = os.path.join(self.log_dir, "00-server.err")
        with open(err_path, "wb") as err:
            popen = subprocess.Popen(
                ["setpriv", "--pdeathsig", "KILL", "--",
                 "unshare", "--net", "--mount", "--propagation", "private", "--",
                 sys.executable, "-m", "harness.nsinit", cfg_path],
                env={"PATH": self.env["PATH"], "PYTHONPATH": E2E_DIR, "LANG": "C.UTF-8",
                     "PYTHONDONTWRITEBYTECODE": "1"},
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                start_new_session=True, cwd=self.dir)
        self._holder = Proc(popen, "server", None, err_path)
        self._holder_reader = threading.Thread(target=self._read_holder, daemon=True,
                                               name="fixture-events")
        self._holder_reader.start()
        deadline = time.monotonic() + 30
        with self._cond:
            while not self._ready:
                if popen.poll() is not None or time.monotonic() > deadline:
                    raise SandboxError("fixture server did not start:\n" + self._holder.stderr)
                self._cond.wait(0.1)

    def _read_holder(self):
        for line in self._holder.popen.stdout:
            try:
                rec = json.loads(line)
            except ValueError:
                continue
            with self._cond:
                kind = rec.get("type")
                if kind == "ready":
                    self._ready = True
                elif kind == "report":
                    self._reports.append(rec["report"])
                elif kind == "request":
                    self._requests.append(rec)
                else:
                    self._problems.append(rec)
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()

    def _send(self, msg):
        with self._holder_lock:
            self._holder.popen.stdin.write((json.dumps(msg) + "\n").encode())
            self._holder.popen.stdin.flush()

    def add_page(self, path, content):
        """Serve `content` (str or bytes) at `path` on every fixture host,
        in front of the fixture site ("/" is "/index.html"; the manual,
        "/index.php?p=handbuch", is "/handbuch.html"). The file's extension
        sets the content type."""
        rel = path.split("?", 1)[0].lstrip("/") or "index.html"
        if rel.endswith("/"):
            rel += "index.html"
        full = os.path.join(self.overlay_dir, rel)
        if not os.path.realpath(full).startswith(self.overlay_dir + os.sep):
            raise ValueError(f"page path outside the site: {path}")
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content.encode("utf-8") if isinstance(content, str) else content)
        return full

    def processes(self):
        """Every process the sandbox started, the namespace holder first."""
        return ([self._holder] if self._holder else []) + list(self._procs)

    def reports(self):
        """All reports so far, oldest first: the page's JSON object plus
        "host" (the Host header) and "received" (wall-clock time)."""
        with self._cond:
            return list(self._reports)

    def requests(self):
        """Every request the fixture server has answered, oldest first."""
        with self._cond:
            return list(self._requests)

    def mark(self):
        """Index for `wait_report(since=...)`: only reports after this call."""
        with self._cond:
            return len(self._reports)

    @staticmethod
    def _matcher(pred):
        if callable(pred):
            return pred
        want = dict(pred)
        return lambda r: all(r.get(k) == v for k, v in want.items())

    def wait_report(self, pred, timeout=30, since=0):
        """The first report from index `since` on that satisfies `pred` (a
        callable, or a dict of keys and values that must all match)."""
        match = self._matcher(pred)
        deadline = time.monotonic() + timeout
        with self._cond:
            i = since
            while True:
                while i < len(self._reports):
                    r = self._reports[i]
                    i += 1
                    if match(r):
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = sorted({(r.get("page"), r.get("kind")) for r in self._reports[since:]})
                    raise TimeoutError(f"no matching report within {timeout} s; seen (page, kind): {seen}")
                if not self._holder.running:
                    raise SandboxError("fixture server died:\n" + self._holder.stderr)
                self._cond.wait(min(left, 0.5))

    def eval_js(self, js, *, page=None, href=None, timeout=15):
        """Run `js` as the body of an async function in a fixture page and
        return its (JSON) result; PageError if it throws.

        `page` picks the page by its name (data-page of its <html>: "home",
        "leitstelle", "handbuch", ...), `href` by a part of its address;
        with neither, whichever page asks first.
        """
        cid = uuid.uuid4().hex
        since = self.mark()
        self._send({"op": "eval", "id": cid, "js": js, "page": page, "href": href,
                    "timeout": timeout})
        rep = self.wait_report(lambda r: r.get("kind") == "eval"
                               and (r.get("data") or {}).get("id") == cid,
                               timeout=timeout, since=since)
        data = rep["data"]
        if not data.get("ok"):
            raise PageError(data.get("error"))
        return data.get("value")

    def click_element(self, window, selector, *, page=None, href=None, timeout=15):
        """Click the middle of the first element that matches `selector`, with
        the X pointer, so the page sees a real user gesture."""
        sel = json.dumps(selector)
        at = self.eval_js(
            f"const el = document.querySelector({sel});"
            f"if (!el) throw new Error('no element ' + {sel});"
            "el.scrollIntoView({block: 'center', inline: 'center'});"
            "const r = el.getBoundingClientRect();"
            "return {x: r.x + r.width / 2, y: r.y + r.height / 2,"
            " vw: window.innerWidth, vh: window.innerHeight};",
            page=page, href=href, timeout=timeout)
        ox, oy = window.viewport_origin(at["vw"], at["vh"])
        window.click(int(ox + at["x"]), int(oy + at["y"]))

    # -- session bus ----------------------------------------------------------

    def _spawn_announcing(self, argv_for_fd, name, timeout):
        """Spawn a daemon that writes one line to a pipe when it is ready
        (`argv_for_fd` gets the pipe's fd); returns (proc, that line)."""
        r, w = os.pipe()
        try:
            proc = self.spawn(argv_for_fd(w), name=name, pass_fds=(w,))
            os.close(w)
            w = None
            return proc, _read_line(r, timeout, name)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

    def _start_dbus(self):
        _, address = self._spawn_announcing(
            lambda fd: ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                        f"--address=unix:path={self.runtime_dir}/bus", f"--print-address={fd}"],
            "dbus", 15)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    # -- X display ------------------------------------------------------------

    def _start_xvfb(self):
        self.xvfb, number = self._spawn_announcing(
            lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0", SCREEN,
                        "-nolisten", "tcp", "-noreset"],
            "xvfb", 30)
        self.display = int(number)
        self.env["DISPLAY"] = f":{self.display}"

    def start_window_manager(self, timeout=30):
        """Run openbox on the display and wait until it manages windows."""
        if not shutil.which("openbox"):
            raise SandboxError("openbox is needed (tools/setup installs it)")
        wm = self.spawn(["openbox", "--sm-disable"], name="openbox")
        deadline = time.monotonic() + timeout
        while "window id #" not in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout:
            if not wm.running or time.monotonic() > deadline:
                raise SandboxError("openbox did not start:\n" + wm.stderr)
            time.sleep(0.1)
        return wm

    def work_area(self):
        """(x, y, width, height) of the desktop's work area, as the window
        manager announces it; the whole screen without one."""
        out = self.run(["xprop", "-root", "_NET_WORKAREA"], timeout=15).stdout
        m = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", out)
        if m:
            return tuple(int(v) for v in m.groups())
        w, h = SCREEN.split("x")[:2]
        return (0, 0, int(w), int(h))

    def xdotool(self, *args, timeout=15, check=True):
        return self.run(["xdotool", *args], timeout=timeout, check=check).stdout

    def windows(self, title=None, pid=None, visible=True):
        """Top-level windows whose title is exactly `title` (any if None)."""
        args = ["search"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            # xdotool ORs its criteria unless told otherwise.
            args += ["--all", "--pid", str(pid)]
        args += ["--name", "." if title is None else f"^{ere_escape(title)}$"]
        res = self.run(["xdotool", *args], timeout=15)
        return [Window(self, int(line)) for line in res.stdout.split()]

    def wait_window(self, title, timeout=30, pid=None):
        """The first visible window titled `title`; TimeoutError otherwise."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.windows(title, pid=pid)
            if found:
                return found[0]
            if time.monotonic() > deadline:
                names = [w.title() for w in self.windows()]
                raise TimeoutError(f"no window {title!r} within {timeout} s; visible: {names}")
            time.sleep(0.2)

    def screenshot(self, path=None):
        """Write the whole screen as PNG; returns the path."""
        if path is None:
            path = os.path.join(self.dir, f"screen-{time.time():.3f}.png")
        self.run(["import", "-display", f":{self.display}", "-window", "root", f"PNG:{path}"],
                 timeout=60, check=True)
        image.png_size(path)   # raises unless a PNG was written
        return path

    def grab(self, window=None):
        """The screen (or one window) as an image.Image, for looking at pixels."""
        target = "root" if window is None else str(window.id)
        rc, out, err = self._run_bytes(["import", "-display", f":{self.display}",
                                        "-window", target, "-depth", "8", "ppm:-"], 60)
        if rc != 0:
            raise SandboxError(f"import failed: {err.decode(errors='replace').strip()}")
        return image.read_ppm(out)

    # -- sound ----------------------------------------------------------------

    def _start_pulse(self):
        pulse_dir = os.path.join(self.dir, "pulse")
        os.makedirs(pulse_dir)
        sock = os.path.join(pulse_dir, "native")
        client_conf = os.path.join(pulse_dir, "client.conf")
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")
        self.env.update({"PULSE_SERVER": f"unix:{sock}", "PULSE_CLIENTCONFIG": client_conf,
                         "PULSE_RUNTIME_PATH": pulse_dir})
        self.pulse = self.spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disallow-exit", "--log-target=stderr",
             "-L", f"module-null-sink sink_name={SINK} rate=48000 channels=2",
             "-L", f"module-native-protocol-unix socket={sock} auth-anonymous=1"],
            name="pulseaudio")
        deadline = time.monotonic() + 20
        while self.run(["pactl", "info"], timeout=10).returncode != 0:
            if not self.pulse.running or time.monotonic() > deadline:
                raise SandboxError("pulseaudio did not start:\n" + self.pulse.stderr)
            time.sleep(0.1)
        self.run(["pactl", "set-default-sink", SINK], check=True)
        parec = self.spawn(["parec", "-d", f"{SINK}.monitor", "--raw", "--format=s16le",
                            f"--rate={audio.RATE}", "--channels=1", "--latency-msec=10"],
                           name="parec", stdout=subprocess.PIPE)
        self.recorder = audio.Recorder(parec.popen, audio.RATE)
        self.recorder.wait_ready(15)

    # -- the application's files ------------------------------------------------

    @property
    def app_config_dir(self):
        return os.path.join(self.config_home, APP_ID)

    @property
    def settings_path(self):
        return os.path.join(self.app_config_dir, "settings.json")

    def read_settings(self):
        """The app's settings.json as text, or None if there is none."""
        try:
            with open(self.settings_path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def write_settings(self, data):
        """Write settings.json before the app starts (a dict, or raw text)."""
        os.makedirs(self.app_config_dir, exist_ok=True)
        text = data if isinstance(data, str) else json.dumps(data, indent=2)
        with open(self.settings_path, "w", encoding="utf-8") as f:
            f.write(text)
        return self.settings_path
