"""The custom alarm end to end: a stored sound replaces the page's own alarm,
plays at once and then every interval, and stops when the page's alarm goes off."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, write_tone_wav  # noqa: E402


def wait_controls(sb, since):
    return sb.wait_report(lambda r: r.get("kind") == "dom" and r.get("page") == "leitstelle"
                          and "#vd-pick-sound" in r["data"]["elements"]
                          and "EIGENER SOUND" in r["data"]["elements"]["#vd-pick-sound"]["text"], since=since)


def start_on_dispatch_page(sb, seconds):
    """Vardello with an 880 Hz tone of `seconds` as the custom sound at 2.5 s,
    on the dispatch page once the bridge is active: (app, main window)."""
    tone = write_tone_wav(os.path.join(sb.dir, "alarm tone.wav"), 880, seconds)
    sb.write_settings({"alarm_sound_path": tone, "alarm_interval_ms": 2500})
    app = sb.start_app()
    main = app.wait_window("Vardello")
    since = sb.mark()
    sb.eval_js("location.href = '/leitstelle.html'; return true;", page="home")
    wait_controls(sb, since)
    sb.wait_report(lambda r: r.get("kind") == "console" and "Alarm bridge active (custom sound: true"
                   in r["data"]["text"], since=since)
    return app, main


class CustomAlarm(unittest.TestCase):
    def test_plays_every_interval_and_stops_with_the_page_alarm(self):
        with Sandbox() as sb:
            app, main = start_on_dispatch_page(sb, 1.5)
            recorder = sb.recorder
            started = time.time()
            sb.click_element(main, "#alarm-on", page="leitstelle")
            first = recorder.wait_sound(since=started, timeout=30)
            second = recorder.wait_sound(since=first.start + 2.0, timeout=10)
            gap = second.start - first.start
            print(f"click to first sound {first.start - started:.3f} s; gap between plays {gap:.3f} s")
            self.assertGreater(gap, 2.0)
            self.assertLess(gap, 3.5)
            # Our tone, not the page's: judged on the whole first play, since
            # the segment as first seen holds only its onset.
            whole = recorder.segments(since=first.start - 0.05, until=second.start - 0.05)[0]
            self.assertAlmostEqual(whole.freq, 880, delta=100)

            # Mid-sound, the page switches its alarm off.
            time.sleep(0.4)
            clicked = time.time()
            sb.click_element(main, "#alarm-off", page="leitstelle")
            silent = recorder.wait_silence(since=clicked, timeout=10, min_silence=1.0)
            print(f"alarm off to silence {silent - clicked:.3f} s")
            self.assertLess(silent - clicked, 1.0)

            state = sb.eval_js("return vdFixture.extra();", page="leitstelle")
            # The page's own alarm never ran; switching off reached it with false.
            self.assertEqual(state["alarmCalls"], [False])
            self.assertNotEqual(state["alarmAudio"], "playing")
            # No further play after the alarm went off.
            time.sleep(3)
            self.assertEqual(recorder.segments(since=silent + 0.2), [])
            app.kill()

    def test_keeps_its_interval_while_the_window_is_hidden(self):
        with Sandbox() as sb:
            app, _ = start_on_dispatch_page(sb, 0.3)
            sb.eval_js("await window.__SHELL__.core.invoke('plugin:window|hide'); return true;", page="leitstelle")
            recorder = sb.recorder
            started = time.time()
            sb.eval_js("manageAlarmState(true); return true;", page="leitstelle")
            # The engine begins to stretch a hidden page's timers some 15 s after it hides.
            time.sleep(30)
            starts = [seg.start for seg in recorder.segments(since=started) if seg.start >= started]
            gaps = [b - a for a, b in zip(starts, starts[1:])]
            print("gaps between plays while hidden: " + ", ".join(f"{g:.3f} s" for g in gaps))
            # A hidden page's timers are not stretched to whole seconds.
            self.assertGreaterEqual(len(gaps), 3, starts)
            for gap in gaps:
                self.assertAlmostEqual(gap, 2.5, delta=0.2)
            sb.eval_js("manageAlarmState(false); return true;", page="leitstelle")
            app.kill()

    def test_without_custom_sound_the_page_alarm_runs(self):
        with Sandbox() as sb:
            app = sb.start_app()
            main = app.wait_window("Vardello")
            since = sb.mark()
            sb.eval_js("location.href = '/leitstelle.html'; return true;", page="home")
            sb.wait_report(lambda r: r.get("kind") == "console" and "Alarm bridge active (custom sound: false"
                           in r["data"]["text"], since=since)
            sb.click_element(main, "#alarm-on", page="leitstelle")
            sb.wait_report({"kind": "page-alarm"}, since=since)
            state = sb.eval_js("return vdFixture.extra();", page="leitstelle")
            self.assertEqual(state["alarmCalls"], [True])
            app.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
