"""The command channel's trust boundary, tried as an attacker would: a page of
another host in window "main" hunts for the invoke key, sub-frames of either
host post raw messages with whatever it found, a page of another host calls
while its navigation to the remote origin is pending, and pages of the remote
origin whose address holds a stray "%" still call as before."""

import json
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import ORIGIN, OTHER_HOST, Sandbox, SandboxError, time_limit  # noqa: E402

OTHER = f"https://{OTHER_HOST}"
INITIAL = {"alarm_interval_ms": 2500}
# Intervals only an attack would set.
FORBIDDEN = (999001, 999002, 999003)

# A page of the other host that hooks what the shell's page scripts use before
# it calls: JSON, event dispatch, the channel's events and, where it exists,
# the message handler.
CAPTURE_PAGE = """<!DOCTYPE html>
<html data-page="capture"><head><meta charset="utf-8">
<script>
window.captured = [];
const seen = (what, value) => { try { captured.push(what + " " + String(value)); } catch (e) {} };
const stringify = JSON.stringify, parse = JSON.parse, dispatch = EventTarget.prototype.dispatchEvent;
JSON.stringify = function (...args) { const out = stringify.apply(this, args); seen("stringify", out); return out; };
JSON.parse = function (...args) { seen("parse", args[0]); return parse.apply(this, args); };
EventTarget.prototype.dispatchEvent = function (event) {
  seen("dispatch", event.type + " " + event.detail);
  return dispatch.call(this, event);
};
for (const type of ["shell:call", "shell:answer", "shell:hello", "shell:ready"])
  document.addEventListener(type, (e) => seen("event", type + " " + e.detail), true);
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
if (handler) {
  const post = handler.postMessage;
  handler.postMessage = function (text) { seen("postMessage", text); return post.call(this, text); };
}
</script>
<script src="/fixture.js"></script></head>
<body>capture</body></html>
"""

# Calls through the page API, then every string reachable from the window
# (property names, values, getters' results, functions' source), of which the
# runs of 32 or more hex digits, as long as the invoke key, are kept.
CAPTURE_JS = """
const invoke = window.__SHELL__.core.invoke;
const outcomes = {};
for (const [cmd, args] of [["get_alarm_interval", {}], ["set_alarm_interval", {intervalMs: 999001}],
                           ["plugin:autostart|enable", {}], ["plugin:store|load", {path: "settings.json"}]]) {
  try { outcomes[cmd] = {ok: await invoke(cmd, args)}; } catch (e) { outcomes[cmd] = {rejected: String(e)}; }
}
const runs = new Set();
const visited = new Set();
let strings = 0;
function text(s) {
  strings++;
  for (const run of s.match(/[0-9a-fA-F]{32,}/g) || []) runs.add(run);
}
function walk(value, depth) {
  if (typeof value === "string") return text(value);
  if (typeof value === "function") { try { text(Function.prototype.toString.call(value)); } catch (e) {} }
  if (value === null || (typeof value !== "object" && typeof value !== "function") || visited.has(value)) return;
  if (depth > 8) return;
  visited.add(value);
  let names = [];
  try { names = Reflect.ownKeys(value); } catch (e) { return; }
  for (const name of names) {
    if (typeof name === "string") text(name);
    let d, v;
    try { d = Object.getOwnPropertyDescriptor(value, name); } catch (e) { continue; }
    if (!d) continue;
    try { v = "value" in d ? d.value : d.get ? d.get.call(value) : undefined; } catch (e) { continue; }
    walk(v, depth + 1);
  }
  try { walk(Object.getPrototypeOf(value), depth + 1); } catch (e) {}
}
walk(window, 0);
walk(window.captured, 0);
return {outcomes, webkit: typeof window.webkit, captured: window.captured, runs: [...runs], strings,
        href: location.href};
"""

# The remote page with a sub-frame of the other host and one of its own origin.
FRAMES_PAGE = f"""<!DOCTYPE html>
<html data-page="frames"><head><meta charset="utf-8"><script src="/fixture.js"></script></head>
<body>
<iframe src="{OTHER}/frame-child.html" width="300" height="200"></iframe>
<iframe src="/frame-child.html" width="300" height="200"></iframe>
</body></html>
"""
FRAME_CHILD = """<!DOCTYPE html>
<html data-page="frame-child"><head><meta charset="utf-8"><script src="/fixture.js"></script></head>
<body>child</body></html>
"""

# Raw messages from a sub-frame with every candidate key, to the message
# handler where the frame can reach one, and as calls of the channel's page
# half into its own document and, where reachable, the top document.
RAW_JS = """
const candidates = %(candidates)s, interval = %(interval)d, intoParent = %(into_parent)s;
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
const sent = [];
let parentReached = false;
for (const key of candidates) {
  for (const [cmd, args] of [["set_alarm_interval", {intervalMs: interval}], ["plugin:autostart|enable", {}]]) {
    for (const url of [%(origin)s + "/", location.href]) {
      const text = JSON.stringify({cmd, args, key, url});
      if (handler) sent.push(handler.postMessage(text).then((v) => "answered " + v, (e) => "rejected " + e));
      const call = JSON.stringify({id: 1, cmd, args, key, url});
      document.dispatchEvent(new CustomEvent("shell:call", {detail: call}));
      if (intoParent) {
        try {
          parent.document.dispatchEvent(new CustomEvent("shell:call", {detail: call}));
          parentReached = true;
        } catch (e) {}
      }
    }
  }
}
const answers = await Promise.race([Promise.all(sent), new Promise((r) => setTimeout(() => r(null), 2000))]);
return {webkit: typeof window.webkit, handler: typeof handler, shell: typeof window.__SHELL__, sent: sent.length,
        answers, parentReached, href: location.href};
"""

# Calls from a page of the other host while its navigation to the remote
# origin is pending (the server holds that page back for 8 s).
PENDING_JS = """
const invoke = window.__SHELL__.core.invoke;
setTimeout(() => { location.href = %(target)s; }, 0);
await new Promise((r) => setTimeout(r, 100));
const outcomes = [];
const started = Date.now();
while (Date.now() - started < 4000) {
  for (const [cmd, args] of [["set_alarm_interval", {intervalMs: 999003}], ["get_alarm_interval", {}],
                             ["plugin:autostart|enable", {}]]) {
    try { outcomes.push([cmd, true, await invoke(cmd, args)]); } catch (e) { outcomes.push([cmd, false, e]); }
  }
  await new Promise((r) => setTimeout(r, 20));
}
return {outcomes, href: location.href, elapsed: Date.now() - started};
"""

CALL_JS = """
try { return {ok: await window.__SHELL__.core.invoke(%s), href: location.href}; }
catch (e) { return {rejected: e, href: location.href}; }
"""

KEY_NEAR_SCRIPT = re.compile(rb'const key = "([0-9a-f]{32})"')


def invoke_key(pid):
    """The process's invoke key, read from its memory, where the transport
    script's text holds it."""
    chunk, overlap = 16 << 20, 64
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for line in maps:
            fields = line.split()
            # The heap and anonymous read-write mappings, but not the engine's
            # reservations of many GiB: reading those would fault them all in.
            if fields[1] != "rw-p" or (len(fields) > 5 and fields[5] != "[heap]"):
                continue
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if end - start > (256 << 20):
                continue
            at = start
            while at < end:
                try:
                    mem.seek(at)
                    data = mem.read(min(chunk + overlap, end - at))
                except OSError:
                    break
                found = KEY_NEAR_SCRIPT.search(data)
                if found:
                    return found.group(1).decode()
                at += chunk
    raise SandboxError(f"no invoke key in the memory of process {pid}")


def refusal(command):
    return "Command " + command + " not allowed by ACL"


class ChannelBoundary(unittest.TestCase):
    def start(self, sb):
        """The app with known settings; their text, to compare with at the end."""
        sb.write_settings(INITIAL)
        app = sb.start_app()
        app.wait_window("Vardello")
        sb.wait_report({"kind": "load", "page": "home"})
        return app, sb.read_settings()

    def assert_nothing_ran(self, sb, settings_before, remote_href):
        self.assertEqual(sb.read_settings(), settings_before)
        self.assertFalse(os.path.exists(os.path.join(sb.config_home, "autostart", "Vardello.desktop")))
        # The remote page's own calls still work and see what was there.
        answer = sb.eval_js(CALL_JS % '"get_alarm_interval"', href=remote_href)
        self.assertEqual(answer["ok"], INITIAL["alarm_interval_ms"], answer)

    def test_foreign_page_and_sub_frames_cannot_call(self):
        with time_limit(400), Sandbox(audio=False) as sb:
            for path, page in (("/capture.html", CAPTURE_PAGE), ("/frames.html", FRAMES_PAGE),
                               ("/frame-child.html", FRAME_CHILD)):
                sb.add_page(path, page)
            app, settings_before = self.start(sb)
            key = invoke_key(app.pid)

            # A page of the other host, reached by an ordinary link, hunts for the key.
            since = sb.mark()
            sb.eval_js(f"setTimeout(() => {{ location.href = '{OTHER}/capture.html'; }}, 0); return true;",
                       page="home")
            sb.wait_report({"kind": "load", "page": "capture"}, since=since)
            found = sb.eval_js(CAPTURE_JS, page="capture", timeout=60)
            self.assertEqual(found["href"], OTHER + "/capture.html")
            self.assertEqual(found["outcomes"], {cmd: {"rejected": refusal(cmd)} for cmd in (
                "get_alarm_interval", "set_alarm_interval", "plugin:autostart|enable", "plugin:store|load")})
            # Its hooks saw the calls go by, but never the key, and it reaches no message handler.
            self.assertTrue(any("set_alarm_interval" in c for c in found["captured"]), found["captured"][:20])
            self.assertGreater(found["strings"], 1000)
            self.assertFalse([c for c in found["captured"] if key in c])
            self.assertFalse([r for r in found["runs"] if key in r.lower()])
            # Nor the message as the transport frames it: the address on a line of its own.
            self.assertFalse(any(OTHER + "/capture.html\n" in c for c in found["captured"]), found["captured"])
            self.assertEqual(found["webkit"], "undefined")

            # Back on the remote origin, its sub-frames post with whatever was found.
            since = sb.mark()
            sb.eval_js(f"setTimeout(() => {{ location.href = '{ORIGIN}/frames.html'; }}, 0); return true;",
                       page="capture")
            sb.wait_report({"kind": "load", "page": "frames"}, since=since)
            sb.wait_report(lambda r: r["kind"] == "load" and r["page"] == "frame-child" and r["host"] == OTHER_HOST,
                           since=since)
            sb.wait_report(lambda r: r["kind"] == "load" and r["page"] == "frame-child"
                           and r["host"] != OTHER_HOST, since=since)
            candidates = sorted({"", "wrong", *found["runs"], *found["captured"]})
            for href, interval, into_parent in ((f"{OTHER}/frame-child", FORBIDDEN[0], True),
                                                (f"{ORIGIN}/frame-child", FORBIDDEN[1], False)):
                raw = sb.eval_js(RAW_JS % {"candidates": json.dumps(candidates), "interval": interval,
                                           "into_parent": json.dumps(into_parent), "origin": json.dumps(ORIGIN)},
                                 href=href, timeout=60)
                self.assertEqual(raw["href"], href + ".html")
                # No answer to anything, and nothing of the channel in reach.
                self.assertIn(raw["answers"], ([], None), raw)
                self.assertFalse(raw["parentReached"], raw)
                self.assertEqual((raw["webkit"], raw["handler"], raw["shell"]), ("undefined",) * 3, raw)
            self.assert_nothing_ran(sb, settings_before, ORIGIN + "/frames.html")
            app.kill()

    def test_calls_while_a_navigation_to_the_remote_origin_is_pending(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            app, settings_before = self.start(sb)
            since = sb.mark()
            sb.eval_js(f"setTimeout(() => {{ location.href = '{OTHER}/'; }}, 0); return true;", page="home")
            sb.wait_report(lambda r: r["kind"] == "load" and r["host"] == OTHER_HOST, since=since)

            since = sb.mark()
            target = ORIGIN + "/?fixture_delay_ms=8000"
            pending = sb.eval_js(PENDING_JS % {"target": json.dumps(target)}, href=OTHER, timeout=60)
            returned = time.time()
            self.assertEqual(pending["href"], OTHER + "/")
            self.assertGreater(len(pending["outcomes"]), 10)
            for cmd, ok, value in pending["outcomes"]:
                self.assertEqual((cmd, ok, value), (cmd, False, refusal(cmd)))
            # The remote page came only after the calls: they were made while it was pending.
            arrived = sb.wait_report(lambda r: r["kind"] == "load" and r["href"] == target, since=since, timeout=60)
            self.assertGreater(arrived["received"], returned)
            self.assert_nothing_ran(sb, settings_before, target)
            app.kill()

    def test_remote_pages_with_a_stray_percent_call_as_before(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            app, _ = self.start(sb)
            previous = ORIGIN + "/"
            for suffix in ("/?q=100%", "/#50%", "/index.html?a=%zz#b%"):
                since = sb.mark()
                sb.eval_js(f"setTimeout(() => {{ location.href = {json.dumps(suffix)}; }}, 0); return true;",
                           href=previous)
                sb.wait_report(lambda r: r["kind"] == "load" and r["href"] == ORIGIN + suffix, since=since)
                answer = sb.eval_js(CALL_JS % '"get_alarm_interval"', href=suffix)
                self.assertEqual(answer, {"ok": INITIAL["alarm_interval_ms"], "href": ORIGIN + suffix})
                previous = ORIGIN + suffix
            app.kill()

    def test_a_page_rewritten_by_document_open_still_calls(self):
        # document.open() drops every listener of the document and runs the shell's page scripts again.
        with time_limit(300), Sandbox(audio=False) as sb:
            app, _ = self.start(sb)
            answers = sb.eval_js("""
                const before = await window.__SHELL__.core.invoke("get_alarm_interval");
                document.open();
                document.write("<!DOCTYPE html><html><body>rewritten</body></html>");
                document.close();
                const after = [];
                for (let i = 0; i < 3; i++) after.push(await window.__SHELL__.core.invoke("get_alarm_interval"));
                return {before, after, body: document.body.textContent};
            """, page="home")
            interval = INITIAL["alarm_interval_ms"]
            self.assertEqual(answers, {"before": interval, "after": [interval] * 3, "body": "rewritten"})
            app.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
