"""The main window on a display without a GPU (Xvfb, where Mesa renders GL in
software): the web view draws without accelerated compositing, and the page
still renders, updates on screen and animates.

How the test sees that compositing is off, by two signs that do not depend on
each other:
- the page: WebKit matches the media feature `-webkit-transform-3d` only while
  accelerated compositing is on (3D transforms need compositing layers);
- the web process: a compositing view runs the threaded compositor's threads
  (named "...Compositor") and a scrolling thread ("...Scrolling"); a view that
  paints without compositing runs neither.
A bare WebKitGTK window with default settings on the same display shows both
signs the other way, so neither can pass by accident (say, a thread renamed by
a later engine).
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import ORIGIN, Sandbox, time_limit  # noqa: E402
from harness.procs import thread_names, web_processes  # noqa: E402

BUILD = os.environ.get("VARDELLO_BUILD_DIR", "")
FLOOR = os.path.join(BUILD, "bench", "webview_floor")

TRANSFORM_3D_JS = "return matchMedia('(-webkit-transform-3d)').matches;"
COMPOSITING_THREADS = ("Compositor", "Scrolling")

# A layer over the whole page in a colour of its own, and a frame counter.
PAINT_JS = """
let layer = document.getElementById('vd-test-layer');
if (!layer) {
  layer = document.createElement('div');
  layer.id = 'vd-test-layer';
  layer.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
  document.body.appendChild(layer);
}
layer.style.background = '%s';
window.vdFrames = window.vdFrames || 0;
if (!window.vdCounting) {
  window.vdCounting = true;
  const tick = () => { window.vdFrames++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
}
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
return window.vdFrames;
"""
GREEN = (0x12, 0xC8, 0x5A)
RED = (0xC8, 0x12, 0x5A)


def css(rgb):
    return "rgb(%d, %d, %d)" % rgb


def compositing_threads(pid):
    """Threads of the web processes under `pid` that only a compositing view runs."""
    return sorted(n for p in web_processes(pid) for n in thread_names(p)
                  if any(n.endswith(word) for word in COMPOSITING_THREADS))


class Compositing(unittest.TestCase):
    def wait_colour(self, sb, window, rgb, timeout=20):
        """Until most of the window shows `rgb`; the share seen last."""
        deadline = time.monotonic() + timeout
        while True:
            img = sb.grab(window)
            samples = [img.pixel(x, y) for y in range(0, img.height, 16) for x in range(0, img.width, 16)]
            share = samples.count(rgb) / len(samples)
            if share > 0.9 or time.monotonic() > deadline:
                return share
            time.sleep(0.2)

    def test_main_window_draws_without_compositing(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            app = sb.start_app()
            window = app.wait_window("Vardello", timeout=60)
            sb.wait_report({"kind": "load", "page": "home"}, timeout=60)

            self.assertFalse(sb.eval_js(TRANSFORM_3D_JS, page="home"))
            self.assertTrue(web_processes(app.pid), "no web process under the app")
            self.assertEqual(compositing_threads(app.pid), [])

            # The page is on screen: the fixture's page is not one colour.
            img = sb.grab(window)
            self.assertGreater(len(img.colours(0, 0, img.width, img.height, step=8)), 20)
            # A change reaches the screen, and again: the page paints, not only once.
            sb.eval_js(PAINT_JS % css(GREEN), page="home")
            self.assertGreater(self.wait_colour(sb, window, GREEN), 0.9)
            sb.eval_js(PAINT_JS % css(RED), page="home")
            self.assertGreater(self.wait_colour(sb, window, RED), 0.9)
            sb.screenshot(os.path.join(sb.dir, "compositing-off.png"))

            # requestAnimationFrame keeps ticking: 30 more frames come, well within the bound.
            start = sb.eval_js("return window.vdFrames;", page="home")
            frames = sb.eval_js("""
                const from = window.vdFrames;
                const deadline = performance.now() + 20000;
                while (window.vdFrames < from + 30 && performance.now() < deadline)
                  await new Promise((r) => setTimeout(r, 50));
                return window.vdFrames - from;
            """, page="home", timeout=40)
            self.assertGreater(start, 0)
            self.assertGreaterEqual(frames, 30)

            # Still without compositing after all that painting.
            self.assertEqual(compositing_threads(app.pid), [])
            self.assertTrue(app.running, app.stderr)
            window.close()
            self.assertEqual(app.wait_exit(30), 0, app.stderr)

    def test_a_bare_web_view_on_the_same_display_composites(self):
        if not os.access(FLOOR, os.X_OK):
            self.skipTest(f"{FLOOR} is not built (VARDELLO_BENCH=OFF)")
        with time_limit(300), Sandbox(audio=False) as sb:
            floor = sb.spawn([FLOOR, ORIGIN + "/"], name="floor")
            sb.wait_report({"kind": "load", "page": "home"}, timeout=60)
            self.assertTrue(sb.eval_js(TRANSFORM_3D_JS, page="home"))
            # The compositor's threads start with its first frame.
            deadline = time.monotonic() + 30
            while not compositing_threads(floor.pid) and time.monotonic() < deadline:
                time.sleep(0.2)
            found = {word for word in COMPOSITING_THREADS
                     if any(n.endswith(word) for n in compositing_threads(floor.pid))}
            self.assertEqual(found, set(COMPOSITING_THREADS))


if __name__ == "__main__":
    unittest.main(verbosity=2)
