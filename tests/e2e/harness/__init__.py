"""End-to-end harness: the real binary, a real X server, real sound, and the
fixture site standing in for the remote application, all private to one test.

Run as root (namespaces and bind mounts need it), with the system python3 and
its standard library only. `Sandbox()` sets up, in this order:

- a namespace holder, `unshare --net --mount`, that brings up `lo` and a veth
  pair with 192.0.2.1/24 (glibc's AI_ADDRCONFIG wants a non-loopback
  address), bind-mounts a hosts file (dispatch.orvinet.example and
  chat.orvinet.example on 127.0.0.1, other.orvinet.example on 127.0.0.2) and
  a CA bundle (the system's plus the test CA) over
  /etc/ssl/certs/ca-certificates.crt, which is the file that both GnuTLS
  (glib-networking, so WebKit) and OpenSSL (curl) read on Debian, mounts a
  private /tmp/.X11-unix, and serves tests/fixtures/site over HTTPS on
  127.0.0.1:443 and 127.0.0.2:443. Every other process joins its namespaces
  (`nsenter`) and dies with the test process (`setpriv --pdeathsig KILL`);
- a session D-Bus (`dbus=False` to leave it out);
- Xvfb, 1920x1080x24, display chosen with -displayfd, no window manager: a
  window has no frame from the server, so its X geometry is what GTK asked
  for (`display=False` to leave it out); `sb.start_window_manager()` runs
  openbox on it where frames, placement or size limits matter;
- PulseAudio with a null sink as default and `parec` on its monitor for the
  whole run (`audio=False` to leave it out);
- a fresh HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
  XDG_RUNTIME_DIR under one temporary folder, `sb.dir`.

On leaving the `with` block every process is killed (also whatever else still
lives in the namespace) and the folder is removed; after a failure it is
kept and its path printed (`VARDELLO_E2E_KEEP=1` keeps it always). The test CA
and GStreamer's plugin registry are cached under `$VARDELLO_BUILD_DIR/e2e-cache`.
Every wait has a timeout; `time_limit(seconds)` bounds a whole test, and
`wait_for(predicate, timeout)` polls a condition.

Example::

    import os, sys, time
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from harness import Sandbox, time_limit, write_tone_wav

    with time_limit(300), Sandbox() as sb:
        tone = write_tone_wav(os.path.join(sb.dir, "tone.wav"), 440, 0.4)
        sb.write_settings({"alarm_sound_path": tone, "alarm_interval_ms": 1000})
        app = sb.start_app()                      # $VARDELLO_BIN, private env
        win = app.wait_window("Vardello")
        print(win.geometry(), win.size_hints())   # x, y, width, height; minimum
        early = sb.wait_report({"kind": "early", "page": "home"})
        assert early["data"]["invoke"] == "function"

        since = sb.mark()
        sb.eval_js("location.href = '/leitstelle.html'", page="home")
        sb.wait_report(lambda r: r["kind"] == "dom" and r["page"] == "leitstelle"
                       and "#vd-sound-settings" in r["data"]["elements"], since=since)
        t0 = time.time()
        sb.eval_js("manageAlarmState(true)", page="leitstelle")
        seg = sb.recorder.wait_sound(since=t0, timeout=10)   # Segment(start, end, peak_rms, freq)
        t1 = time.time()
        sb.eval_js("manageAlarmState(false)", page="leitstelle")
        print("stopped after", sb.recorder.wait_silence(since=t1) - t1, "s")
        sb.screenshot(os.path.join(sb.dir, "dispatch.png"))
        win.close()                               # WM_DELETE_WINDOW, as a close button
        assert app.wait_exit(30) == 0, app.stderr

The pages (see tests/fixtures/site/fixture.js) post reports to `/report`:
"early" (before the page's own scripts: `shell`, `invoke`, `confirmNative`,
`confirmResult`, ...), "load" and "dom" (snapshots of the watched elements
and of every "vd-" element: computed display, inline style, text, box),
"console" (every console call), "eval" (results of `sb.eval_js`), and on the
dispatch page "page-alarm", "page-audio" and "confirm". Each report is the
page's JSON (`kind`, `page`, `href`, `t` in ms, `data`) plus `host` and
`received` (wall-clock seconds, the recorder's clock too).

The main calls:

- `sb.start_app(args, env, binary)` -> App: `wait_window(title)`,
  `wait_exit(timeout)`, `kill()`, `running`, `stdout`, `stderr`,
  `descendants()` (the web engine's processes; `process_alive(pid, start)`);
  `sb.spawn(argv)` and `sb.run(argv, timeout=...)` for other programs
  inside the sandbox;
- `sb.reports()`, `sb.mark()`, `sb.wait_report(pred_or_dict, timeout, since)`,
  `sb.requests()`; `sb.add_page(path, text)` serves a page of the test's
  own in front of the fixture site ("/" replaces the home page); any
  address with "fixture_delay_ms=N" in its query is answered N ms late;
  "/__fixture/cookie?name=N&value=V[&max-age=S]" answers with a Set-Cookie;
- `sb.eval_js(js, page=..., href=...)` runs `js` as an async function body
  in a fixture page and returns its JSON result (PageError if it throws);
  `sb.click_element(window, selector, page=...)` clicks it with the X
  pointer, a real user gesture (WebKit lets media play only after one);
- `sb.windows(title)`, `sb.wait_window(title)` -> Window: `geometry()`,
  `frame_extents()`, `wm_frame_extents()`, `outer_geometry()`,
  `size_hints()`, `title()`, `close()`, `wait_gone()`, `click(x, y)`,
  `key(...)`, `type(text)`, `screenshot(path)`; `sb.work_area()`;
  `sb.screenshot(path)` (PNG) and `sb.grab()` (pixels);
- `sb.recorder`: `segments(since, until)`, `wait_sound(since)`,
  `wait_silence(since, min_silence)`, `now()`, `save_wav(path)`;
  `write_tone_wav(path, freq, seconds)` makes sounds to play; the page's own
  alarm is an 880 Hz tone (`server.ALARM_TONE_HZ`);
- `sb.settings_path`, `sb.read_settings()`, `sb.write_settings(data)`,
  `sb.app_config_dir`, `sb.home`, `sb.env`.
"""

from .audio import Recorder, Segment, tone_wav_bytes, write_tone_wav
from .hosts import CHAT_HOST, CHAT_INVITE_URL, DISPATCH_HOST, MANUAL_URL, ORIGIN, OTHER_HOST
from .image import Image, png_size
from .sandbox import App, PageError, Proc, Sandbox, SandboxError, process_alive, time_limit, wait_for
from .window import Geometry, Window
