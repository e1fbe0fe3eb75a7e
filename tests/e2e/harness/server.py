"""HTTPS server for the fixture site, run inside the sandbox's namespaces.

Everything it learns goes to `emit` as one JSON record: the pages' reports
(`POST /report`), every request it served, and the results of scripts that a
test asked a page to run (the pages fetch them from `/__fixture/poll`).
"""

import http.server
import json
import mimetypes
import os
import posixpath
import re
import select
import ssl
import threading
import time
import urllib.parse

from .audio import tone_wav_bytes

MAX_BODY = 1 << 20
POLL_WAIT = 15.0
# The page's own alarm: a continuous tone (whole cycles, so it loops
# without a click); long, so the gaps of re-fetching at each loop are rare.
ALARM_TONE_HZ = 880
ALARM_WAV = tone_wav_bytes(ALARM_TONE_HZ, 2.0)

_TYPES = {".js": "text/javascript", ".css": "text/css", ".html": "text/html",
          ".json": "application/json", ".wav": "audio/wav", ".svg": "image/svg+xml"}


class Commands:
    """Scripts waiting to be picked up by the page they are meant for."""

    def __init__(self):
        self._cond = threading.Condition()
        self._pending = []

    def add(self, cmd):
        cmd.setdefault("expires", time.time() + float(cmd.get("timeout", 30)))
        with self._cond:
            self._pending.append(cmd)
            self._cond.notify_all()

    @staticmethod
    def _fits(cmd, page, href):
        if cmd.get("page") and cmd["page"] != page:
            return False
        if cmd.get("href") and cmd["href"] not in href:
            return False
        return True

    def take(self, page, href, wait, alive):
        """The next script for this page, or None after `wait` seconds or
        once the asking connection is gone: a document that navigated away
        must not take a script meant for its successor of the same name."""
        deadline = time.monotonic() + wait
        with self._cond:
            while alive():
                now = time.time()
                self._pending = [c for c in self._pending if c["expires"] > now]
                for cmd in self._pending:
                    if self._fits(cmd, page, href):
                        self._pending.remove(cmd)
                        return cmd
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(min(left, 0.25))
            return None


class FixtureServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, ssl_context, site_dir, overlay_dir, emit, commands):
        self.site_dir = os.path.realpath(site_dir)
        self.overlay_dir = os.path.realpath(overlay_dir)
        self.emit = emit
        self.commands = commands
        super().__init__(address, Handler)
        # The handshake runs in the request's thread, so one stuck client
        # never blocks accept().
        self.socket = ssl_context.wrap_socket(self.socket, server_side=True,
                                              do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # Pages that go away mid-request are normal here; not worth a trace.
        pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VardelloFixture/1"
    timeout = 60

    def setup(self):
        super().setup()
        self.request.do_handshake()

    def log_message(self, format, *args):
        pass

    def _log(self, status):
        self.server.emit({"type": "request", "method": self.command,
                          "host": self.headers.get("Host", ""), "path": self.path,
                          "status": status, "server": self.server.server_address[0],
                          "time": time.time()})

    def _send(self, status, body=b"", ctype=None, head=False, extra=()):
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        # Every test starts from a fresh profile; still, never let a cached
        # page hide what the server has now.
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if body and not head:
            self.wfile.write(body)
        self._log(status)

    def _file_for(self, path):
        """Map a URL path to a file, the test's overlay first."""
        rel = posixpath.normpath(urllib.parse.unquote(path)).lstrip("/")
        if rel in ("", "."):
            rel = "index.html"
        if rel.startswith("..") or "\0" in rel:
            return None
        for root in (self.server.overlay_dir, self.server.site_dir):
            full = os.path.realpath(os.path.join(root, rel))
            if not full.startswith(root + os.sep):
                continue
            if os.path.isdir(full):
                full = os.path.join(full, "index.html")
            if os.path.isfile(full):
                return full
        return None

    def _route(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/index.php":
            # The remote application's manual lives behind its front controller.
            if query.get("p") == ["handbuch"]:
                return "file", self._file_for("/handbuch.html")
            return "file", None
        if url.path == "/invite":
            return "file", self._file_for("/invite.html")
        if url.path == "/sounds/alarm.wav" and not self._file_for(url.path):
            return "bytes", ALARM_WAV
        if url.path == "/__fixture/poll":
            return "poll", query
        if url.path == "/__fixture/cookie":
            return "cookie", query
        return "file", self._file_for(url.path)

    def _send_content(self, body, ctype, head):
        """200, or 206 for a single byte range: media elements seek (and
        loop) by asking for ranges and fail on a plain 200."""
        extra = [("Accept-Ranges", "bytes")]
        m = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", "").strip())
        if not m or not (m.group(1) or m.group(2)):
            self._send(200, body, ctype, head, extra)
            return
        size = len(body)
        if m.group(1):
            start = int(m.group(1))
            end = min(int(m.group(2)), size - 1) if m.group(2) else size - 1
        else:
            start, end = max(0, size - int(m.group(2))), size - 1
        if start >= size or start > end:
            self._send(416, b"", None, head, extra + [("Content-Range", f"bytes */{size}")])
            return
        self._send(206, body[start:end + 1], ctype, head,
                   extra + [("Content-Range", f"bytes {start}-{end}/{size}")])

    def do_HEAD(self):
        self.do_GET(head=True)

    def do_GET(self, head=False):
        # "fixture_delay_ms" in the query holds the answer back (up to 30 s):
        # a navigation to such an address stays pending that long.
        delay = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("fixture_delay_ms")
        if delay and delay[0].isdigit():
            time.sleep(min(int(delay[0]), 30000) / 1000)
        kind, what = self._route()
        if kind == "poll":
            self._poll(what)
            return
        if kind == "cookie":
            self._set_cookie(what, head)
            return
        if kind == "bytes":
            self._send_content(what, "audio/wav", head)
            return
        if what is None:
            self._send(404, b"not found\n", "text/plain; charset=utf-8", head)
            return
        ext = os.path.splitext(what)[1].lower()
        ctype = _TYPES.get(ext) or mimetypes.guess_type(what)[0] or "application/octet-stream"
        if ctype.startswith("text/") or ctype == "application/json":
            ctype += "; charset=utf-8"
        with open(what, "rb") as f:
            self._send_content(f.read(), ctype, head)

    def _set_cookie(self, query, head):
        """`/__fixture/cookie?name=N&value=V[&max-age=S]`: a cookie from a
        header, as a login does; without max-age a session cookie."""
        one = lambda k: (query.get(k) or [""])[0]
        name, value, max_age = one("name"), one("value"), one("max-age")
        if not re.fullmatch(r"[A-Za-z0-9_-]+", name) or not re.fullmatch(r"[A-Za-z0-9_-]*", value) \
                or not re.fullmatch(r"\d*", max_age):
            self._send(400, head=head)
            return
        cookie = f"{name}={value}; Path=/; Secure; SameSite=Lax"
        if max_age:
            cookie += f"; Max-Age={max_age}"
        self._send(204, head=head, extra=[("Set-Cookie", cookie)])

    def _connected(self):
        # Nothing more is sent on a waiting poll: readable means closed.
        try:
            return not select.select([self.request], [], [], 0)[0]
        except (OSError, ValueError):
            return False

    def _poll(self, query):
        one = lambda k: (query.get(k) or [""])[0]
        commands = self.server.commands
        cmd = commands.take(one("page"), one("href"), POLL_WAIT, self._connected)
        if cmd is None:
            self._send(204)
            return
        body = json.dumps({"id": cmd["id"], "js": cmd["js"]}).encode()
        try:
            self._send(200, body, "application/json")
        except OSError:
            commands.add(cmd)      # the page went away meanwhile: next one
            raise

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if urllib.parse.urlsplit(self.path).path != "/report" or length > MAX_BODY:
            self.rfile.read(min(length, MAX_BODY))
            self._send(404 if length <= MAX_BODY else 413)
            return
        raw = self.rfile.read(length)
        try:
            report = json.loads(raw.decode("utf-8"))
            if not isinstance(report, dict):
                raise ValueError("report is not an object")
        except ValueError as e:
            self.server.emit({"type": "bad-report", "error": str(e),
                              "body": raw[:2000].decode("utf-8", "replace")})
            self._send(400)
            return
        report["host"] = self.headers.get("Host", "")
        report["received"] = time.time()
        self.server.emit({"type": "report", "report": report})
        self._send(204)


def make_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    ctx.set_alpn_protocols(["http/1.1"])
    return ctx


def serve(addresses, port, cert, key, site_dir, overlay_dir, emit):
    """Start one server per address in daemon threads; return (servers, commands)."""
    ctx = make_context(cert, key)
    commands = Commands()
    servers = []
    for addr in addresses:
        srv = FixtureServer((addr, port), ctx, site_dir, overlay_dir, emit, commands)
        threading.Thread(target=srv.serve_forever, daemon=True,
                         name=f"fixture-{addr}").start()
        servers.append(srv)
    return servers, commands
