"""Windows on a desktop with a window manager (openbox): centred with the
frame it draws, the inner size as asked, and the minimum size held when the
window manager is asked to shrink a window."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, time_limit, wait_for  # noqa: E402

MANUAL_TITLE = "Vardello \u2014 Bedienungsanleitung"


class WindowManager(unittest.TestCase):
    def assert_centred(self, sb, window):
        ax, ay, aw, ah = sb.work_area()
        # The frame comes with the window manager's first look at the window;
        # the window is moved once it is known.
        wait_for(window.wm_frame_extents, timeout=15, what="frame extents")

        def centred():
            o = window.outer_geometry()
            return (abs(o.x - (ax + (aw - o.width) / 2)) <= 2
                    and abs(o.y - (ay + (ah - o.height) / 2)) <= 2)

        try:
            wait_for(centred, timeout=15, what="outer frame centred")
        except AssertionError:
            self.fail(f"outer frame {window.outer_geometry()} not centred in work area {(ax, ay, aw, ah)}")
        left, right, top, bottom = window.wm_frame_extents()
        self.assertGreater(top + bottom, 0, "openbox draws a title bar")

    def test_main_and_manual_window_centred_with_their_frames(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            sb.start_window_manager()
            app = sb.start_app()
            main = app.wait_window("Vardello")
            sb.wait_report({"kind": "load", "page": "home"})
            self.assert_centred(sb, main)
            g = main.geometry()
            self.assertEqual((g.width, g.height), (1280, 800))
            self.assertEqual(main.size_hints().get("minimum"), (900, 600))

            self.assertIsNone(sb.eval_js("return await window.__SHELL__.core.invoke('open_manual');",
                                         page="home"))
            manual = app.wait_window(MANUAL_TITLE)
            self.assert_centred(sb, manual)
            g = manual.geometry()
            self.assertEqual((g.width, g.height), (1100, 780))

            # Asked through the window manager for less than the minimum, the
            # main window stops at the minimum.
            sb.xdotool("windowsize", str(main.id), "400", "300")
            wait_for(lambda: main.geometry().width < 1280, timeout=15, what="a smaller window")
            g = main.geometry()
            self.assertEqual((g.width, g.height), (900, 600))
            app.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
