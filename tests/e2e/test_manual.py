"""The manual window: opened once from the main window, focused after that,
given its own page script, refused every command, and kept open on its own."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import MANUAL_URL, Sandbox  # noqa: E402

MANUAL_TITLE = "Vardello \u2014 Bedienungsanleitung"


class ManualWindow(unittest.TestCase):
    def test_open_focus_refuse_and_outlive_the_main_window(self):
        with Sandbox(audio=False) as sb:
            app = sb.start_app()
            main = app.wait_window("Vardello")
            since = sb.mark()
            sb.eval_js("location.href = '/leitstelle.html'; return true;", page="home")
            sb.wait_report(lambda r: r.get("kind") == "dom" and r.get("page") == "leitstelle"
                           and "#vd-open-manual" in r["data"]["elements"], since=since)

            since = sb.mark()
            sb.click_element(main, "#vd-open-manual", page="leitstelle")
            manual = app.wait_window(MANUAL_TITLE)
            early = sb.wait_report({"kind": "early", "page": "handbuch"}, since=since)
            self.assertEqual(early["href"], MANUAL_URL)
            self.assertFalse(early["data"]["confirmNative"])
            self.assertTrue(early["data"]["confirmResult"])
            footer = sb.wait_report(lambda r: r.get("kind") in ("load", "dom") and r.get("page") == "handbuch"
                                    and "#vd-manual-footer" in r["data"]["elements"], since=since)
            self.assertIn("Developed with", footer["data"]["elements"]["#vd-manual-footer"]["text"])
            g = manual.geometry()
            self.assertEqual((g.width, g.height), (1100, 780))
            self.assertEqual((g.x, g.y), ((1920 - 1100) // 2, (1080 - 780) // 2))
            self.assertEqual(manual.size_hints().get("minimum"), (700, 500))

            # A second click focuses the open manual; no second window comes.
            sb.click_element(main, "#vd-open-manual", page="leitstelle")
            answer = sb.eval_js("return await window.__SHELL__.core.invoke('open_manual');", page="leitstelle")
            self.assertIsNone(answer)
            time.sleep(1)
            self.assertEqual(len(sb.windows(MANUAL_TITLE)), 1)

            # Pages of the manual window may call nothing.
            for command in ("open_manual", "get_alarm_interval", "plugin:window|close", "plugin:store|get"):
                outcome = sb.eval_js(f"""
                    try {{ await window.__SHELL__.core.invoke({command!r}); return 'allowed'; }}
                    catch (e) {{ return e; }}""", page="handbuch")
                self.assertEqual(outcome, f"Command {command} not allowed by ACL")

            # Closing the main window leaves the manual open and the process running.
            main.close()
            main.wait_gone()
            time.sleep(1)
            self.assertTrue(app.running)
            self.assertTrue(manual.geometry().mapped)
            manual.close()
            self.assertEqual(app.wait_exit(30), 0, app.stderr)

    def test_many_calls_at_once_make_one_window(self):
        with Sandbox(audio=False) as sb:
            app = sb.start_app()
            app.wait_window("Vardello")
            answers = sb.eval_js("""
                const calls = Array.from({length: 8}, () => window.__SHELL__.core.invoke('open_manual'));
                return await Promise.all(calls.map(p => p.then(v => v, e => 'rejected: ' + e)));
            """, page="home")
            self.assertEqual(answers, [None] * 8)
            app.wait_window(MANUAL_TITLE)
            time.sleep(1)
            self.assertEqual(len(sb.windows(MANUAL_TITLE)), 1)
            app.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
