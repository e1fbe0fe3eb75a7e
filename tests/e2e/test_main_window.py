"""The main window: what opens, where, how big, with which scripts, and how the
process starts and ends."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import ORIGIN, Sandbox  # noqa: E402

BUILD = os.environ.get("VARDELLO_BUILD_DIR", "")

FRAME_HOST = """<!DOCTYPE html>
<html data-page="frame-host"><head><meta charset="utf-8"><script src="/fixture.js"></script></head>
<body><iframe src="/frame-child.html" width="300" height="200"></iframe></body></html>
"""
FRAME_CHILD = """<!DOCTYPE html>
<html data-page="frame-child"><head><meta charset="utf-8"><script src="/fixture.js"></script></head>
<body>child</body></html>
"""


class MainWindow(unittest.TestCase):
    def test_window_pages_and_end(self):
        with Sandbox(audio=False) as sb:
            app = sb.start_app()
            window = app.wait_window("Vardello")

            early = sb.wait_report({"kind": "early", "page": "home"})
            self.assertEqual(early["href"], ORIGIN + "/")
            # The page's first script already sees the shell and the bridge's confirm.
            self.assertEqual(early["data"]["shell"], "object")
            self.assertEqual(early["data"]["invoke"], "function")
            self.assertFalse(early["data"]["confirmNative"])
            self.assertTrue(early["data"]["confirmResult"])

            g = window.geometry()
            self.assertTrue(g.mapped)
            self.assertEqual((g.width, g.height), (1280, 800))
            # No window manager: the work area is the 1920 x 1080 screen.
            self.assertEqual((g.x, g.y), ((1920 - 1280) // 2, (1080 - 800) // 2))
            self.assertEqual(window.size_hints().get("minimum"), (900, 600))

            # A sub-frame gets neither the shell's scripts nor the bridge, and
            # cannot call without the key.
            sb.add_page("/frame-host.html", FRAME_HOST)
            sb.add_page("/frame-child.html", FRAME_CHILD)
            since = sb.mark()
            sb.eval_js("location.href = '/frame-host.html'; return true;", page="home")
            host = sb.wait_report({"kind": "early", "page": "frame-host"}, since=since)
            child = sb.wait_report({"kind": "early", "page": "frame-child"}, since=since)
            self.assertEqual(host["data"]["shell"], "object")
            self.assertFalse(host["data"]["confirmNative"])
            self.assertEqual(child["data"]["shell"], "undefined")
            self.assertTrue(child["data"]["confirmNative"])
            outcome = sb.eval_js("""
                const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
                if (!handler) return 'no channel';
                const sent = handler.postMessage(JSON.stringify({cmd: 'get_alarm_interval', args: {}, key: ''}));
                return await Promise.race([sent.then(v => 'answered ' + v, e => 'rejected ' + e),
                                           new Promise(r => setTimeout(() => r('pending'), 1500))]);
            """, page="frame-child")
            self.assertIn(outcome, ("pending", "no channel"))

            # Closing the last window ends the process with 0.
            window.close()
            self.assertEqual(app.wait_exit(30), 0, app.stderr)

    def test_minimized_argument_changes_nothing(self):
        with Sandbox(audio=False) as sb:
            app = sb.start_app(args=["--minimized"])
            window = app.wait_window("Vardello")
            sb.wait_report({"kind": "early", "page": "home"})
            g = window.geometry()
            self.assertTrue(g.mapped)
            self.assertEqual((g.x, g.y, g.width, g.height), (320, 140, 1280, 800))
            window.close()
            self.assertEqual(app.wait_exit(30), 0, app.stderr)

    def test_no_display_is_fatal(self):
        with Sandbox(display=False, audio=False) as sb:
            app = sb.start_app(env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
            self.assertEqual(app.wait_exit(30), 101)
            self.assertIn("error while running Vardello: ", app.stderr)

    def test_origin_that_does_not_parse_is_fatal(self):
        with Sandbox(audio=False) as sb:
            app = sb.start_app(binary=os.path.join(BUILD, "vardello_bad_origin"))
            self.assertEqual(app.wait_exit(30), 101)
            lines = app.stderr.strip().splitlines()
            self.assertEqual(len(lines), 2, app.stderr)
            self.assertIn("exa mple.invalid", lines[0])
            self.assertIn("generated application context failed", lines[1])
            self.assertEqual(sb.windows(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
