"""Load on the command channel: 10,000 mixed calls from the page, up to 1,000
in flight, while every interval change saves "settings.json". Every call that
should be answered is answered exactly once and rightly, calls with a wrong
key run nothing (the page cannot even send one), the file is whole after
every save, the process stays up, and its own memory comes back after the load."""

import json
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, time_limit, write_tone_wav  # noqa: E402
from harness.procs import memory_kib  # noqa: E402

CALLS = 10000
IN_FLIGHT = 1000
INITIAL_INTERVAL = 2500
# Intervals that only calls with a wrong key carry: none may ever be stored.
FORBIDDEN_FROM = 900000
REFUSED = ["plugin:window|set_title", "foo", "Play_alarm", "plugin:app|app_hide", "get_alarm_interval "]

LOAD_JS = """
const invoke = window.__SHELL__.core.invoke;
// The message handler lives in the shell's own script world, out of the page's reach.
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
const total = %(calls)d, inFlight = %(in_flight)d, forbiddenFrom = %(forbidden)d;
const initial = %(initial)d, soundPath = %(sound)s;
const refused = %(refused)s;
// A fixed seed, so that a failure can be run again as it was.
let seed = %(seed)d;
function random() {
  seed = (seed + 0x6D2B79F5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

const setValues = new Set([initial]);
const settled = new Uint8Array(total);   // calls that must be answered
const expectsAnswer = new Uint8Array(total);
const failures = [];
const counts = {};
let wrongKeyAnswered = 0, wrongKeyReleased = 0, wrongKeyPending = 0, wrongKeyUnreachable = 0;
let started = 0, outstanding = 0, done = 0, maxInFlight = 0;

function fail(i, kind, what) {
  if (failures.length < 20) failures.push({i, kind, what: String(what).slice(0, 300)});
}

// One call: [kind, promise-or-null, check(ok, value) -> error text or null].
function makeCall(i) {
  const r = random();
  if (r < 0.30) return ['get_interval', invoke('get_alarm_interval'), (ok, v) =>
    !ok ? 'rejected: ' + v : (typeof v !== 'number' || !setValues.has(v)) ? 'unexpected interval ' + v : null];
  if (r < 0.50) {
    const value = 1000 + Math.floor(random() * 59000);
    setValues.add(value);
    return ['set_interval', invoke('set_alarm_interval', {intervalMs: value}), (ok, v) =>
      ok && v === null ? null : 'answered ' + ok + ' ' + JSON.stringify(v)];
  }
  if (r < 0.52) return ['set_interval_bad', invoke('set_alarm_interval', {intervalMs: String(i)}), (ok, v) =>
    !ok && String(v).startsWith('invalid args `intervalMs` for command `set_alarm_interval`: ') ? null
      : 'answered ' + ok + ' ' + JSON.stringify(v)];
  if (r < 0.67) return ['get_sound', invoke('get_alarm_sound'), (ok, v) =>
    ok && v === soundPath ? null : 'answered ' + ok + ' ' + JSON.stringify(v)];
  if (r < 0.80) return ['stop', invoke('stop_alarm'), (ok, v) =>
    ok && v === null ? null : 'answered ' + ok + ' ' + JSON.stringify(v)];
  if (r < 0.90) {
    const name = refused[Math.floor(random() * refused.length)];
    return ['refused', invoke(name), (ok, v) =>
      !ok && v === 'Command ' + name + ' not allowed by ACL' ? null : 'answered ' + ok + ' ' + JSON.stringify(v)];
  }
  // A wrong key, sent raw past the shell's own script: it must run nothing and get no answer.
  const cmd = random() < 0.5 ? 'set_alarm_interval' : 'play_alarm';
  const text = JSON.stringify({cmd, args: {intervalMs: forbiddenFrom + i}, key: 'wrong',
                              url: location.href});
  if (!handler) {
    wrongKeyUnreachable++;
    return ['wrong_key', null, null];
  }
  wrongKeyPending++;
  handler.postMessage(text).then((reply) => {
    wrongKeyPending--;
    // Dropped calls beyond the newest few are released and settle with nothing.
    if (reply === undefined) wrongKeyReleased++;
    else { wrongKeyAnswered++; fail(i, 'wrong_key', reply); }
  }, () => { wrongKeyPending--; wrongKeyReleased++; });
  return ['wrong_key', null, null];
}

const t0 = performance.now();
const finished = await new Promise((resolve) => {
  const timer = setTimeout(() => resolve(false), %(limit_ms)d);
  function next() {
    while (started < total && outstanding < inFlight) {
      const i = started++;
      const [kind, promise, check] = makeCall(i);
      counts[kind] = (counts[kind] || 0) + 1;
      if (!promise) { done++; continue; }
      expectsAnswer[i] = 1;
      outstanding++;
      maxInFlight = Math.max(maxInFlight, outstanding);
      promise.then((v) => answered(i, kind, check, true, v), (e) => answered(i, kind, check, false, e));
    }
    if (done === total) { clearTimeout(timer); resolve(true); }
  }
  function answered(i, kind, check, ok, value) {
    settled[i]++;
    if (settled[i] > 1) { fail(i, kind, 'settled twice'); return; }
    const problem = check(ok, value);
    if (problem) fail(i, kind, problem);
    outstanding--;
    done++;
    next();
  }
  next();
});
const seconds = (performance.now() - t0) / 1000;
// A late second answer would show here.
await new Promise((r) => setTimeout(r, 1000));
let once = 0, never = 0, twice = 0, shouldSettle = 0;
for (let i = 0; i < total; i++) {
  if (!expectsAnswer[i]) continue;
  shouldSettle++;
  if (settled[i] === 1) once++; else if (settled[i] === 0) never++; else twice++;
}
return {finished, seconds, counts, shouldSettle, once, never, twice, failures, maxInFlight,
        wrongKeyAnswered, wrongKeyReleased, wrongKeyPending, wrongKeyUnreachable,
        handlerInPage: Boolean(handler), setValues: Array.from(setValues)};
"""


def app_memory_kib(pid):
    """The app process's own memory: its anonymous pages (heaps, stacks), which
    other programs that map the same libraries do not move, as they move PSS."""
    return memory_kib(pid)[2]


class SettingsWatcher(threading.Thread):
    """Reads "settings.json" over and over while the load runs: every read
    must be one whole JSON object with an unsigned integer interval."""

    def __init__(self, sb):
        super().__init__(daemon=True, name="settings-watcher")
        self.sb = sb
        self.stop = threading.Event()
        self.reads = 0
        self.changes = 0
        self.bad = []
        self.intervals = set()

    def run(self):
        last = None
        while not self.stop.is_set():
            text = self.sb.read_settings()
            if text is not None and text != last:
                last = text
                self.changes += 1
                try:
                    data = json.loads(text)
                    interval = data["alarm_interval_ms"]
                    if not isinstance(interval, int) or interval < 0:
                        raise ValueError(f"interval {interval!r}")
                    self.intervals.add(interval)
                except (ValueError, KeyError, TypeError) as e:
                    self.bad.append(f"{e}: {text[:200]!r}")
            self.reads += 1
            time.sleep(0.001)


class Load(unittest.TestCase):
    def test_mixed_calls_while_the_settings_are_saved(self):
        with time_limit(540), Sandbox() as sb:
            tone = write_tone_wav(os.path.join(sb.home, "Alarmton.wav"), 660, 0.3)
            sb.write_settings({"alarm_sound_path": tone, "alarm_interval_ms": INITIAL_INTERVAL})
            app = sb.start_app()
            app.wait_window("Vardello", timeout=60)
            sb.wait_report({"kind": "load", "page": "home"}, timeout=60)
            # Let the start-up settle before taking the memory's measure.
            time.sleep(3)
            memory_before = app_memory_kib(app.pid)

            watcher = SettingsWatcher(sb)
            watcher.start()
            seed = int(os.environ.get("VARDELLO_LOAD_SEED", time.time_ns() % 2**31))
            print(f"seed {seed} (VARDELLO_LOAD_SEED runs it again)")
            try:
                res = sb.eval_js(LOAD_JS % {
                    "calls": CALLS, "in_flight": IN_FLIGHT, "forbidden": FORBIDDEN_FROM,
                    "initial": INITIAL_INTERVAL, "sound": json.dumps(tone), "refused": json.dumps(REFUSED),
                    "seed": seed, "limit_ms": 240000}, page="home", timeout=300)
            finally:
                watcher.stop.set()
                watcher.join(10)
            memory_peak = app_memory_kib(app.pid)
            print(f"{CALLS} calls in {res['seconds']:.2f} s ({CALLS / res['seconds']:.0f} calls/s), "
                  f"at most {res['maxInFlight']} in flight; mix {res['counts']}")
            print(f"settings.json read {watcher.reads} times, {watcher.changes} versions seen")

            self.assertTrue(res["finished"], res)
            self.assertEqual(res["failures"], [])
            self.assertEqual((res["once"], res["never"], res["twice"]), (res["shouldSettle"], 0, 0))
            self.assertEqual(res["maxInFlight"], IN_FLIGHT)
            self.assertEqual(res["wrongKeyAnswered"], 0)
            self.assertGreater(res["counts"].get("wrong_key", 0), 0)
            # The page cannot even send one: no message handler is in its reach.
            self.assertFalse(res["handlerInPage"])
            self.assertEqual(res["wrongKeyUnreachable"], res["counts"]["wrong_key"])

            # Nothing a wrong-key call carried reached the store, and every version of the file was whole.
            self.assertEqual(watcher.bad, [])
            self.assertGreater(watcher.changes, 1)
            self.assertFalse({i for i in watcher.intervals if i >= FORBIDDEN_FROM})
            self.assertLessEqual(watcher.intervals, set(res["setValues"]))
            final = json.loads(sb.read_settings())
            self.assertIn(final["alarm_interval_ms"], res["setValues"])
            self.assertEqual(final["alarm_sound_path"], tone)
            # No wrong-key play_alarm ran: nothing sounded.
            self.assertEqual(sb.recorder.segments(), [])

            self.assertTrue(app.running, app.stderr)
            answer = sb.eval_js("return await window.__SHELL__.core.invoke('get_alarm_interval');", page="home")
            self.assertEqual(answer, final["alarm_interval_ms"])

            # The memory comes back to within 10 % of where it started.
            deadline = time.monotonic() + 60
            while True:
                memory_after = app_memory_kib(app.pid)
                if memory_after <= memory_before * 1.10 or time.monotonic() > deadline:
                    break
                time.sleep(1)
            print(f"anonymous memory of the app process: {memory_before / 1024:.1f} MiB before, "
                  f"{memory_peak / 1024:.1f} MiB right after, {memory_after / 1024:.1f} MiB later")
            self.assertLessEqual(memory_after, memory_before * 1.10)
            app.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
