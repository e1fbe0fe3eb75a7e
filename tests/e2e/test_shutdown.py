"""The end of the process when its last window closes: a store change still
waiting for its delayed save is written, the web engine's processes end, the
exit code is 0 and nothing is printed."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, process_alive, time_limit, wait_for  # noqa: E402

# On a key, so that nothing the page reports is under way when it closes: a
# change with its delayed save, and the window closed right after its answer.
ARM = """
const store = await window.__SHELL__.store.load("end.json");
window.addEventListener("keydown", async (event) => {
  if (event.key !== "q") return;
  await store.set("written", "at the end");
  await window.__SHELL__.core.invoke("plugin:window|close");
});
return true;
"""


class Shutdown(unittest.TestCase):
    def test_pending_save_is_written_and_the_process_ends_quietly(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            app = sb.start_app()
            window = app.wait_window("Vardello")
            sb.wait_report({"kind": "load", "page": "home"})
            engine = {key: cmd for key, cmd in app.descendants().items() if "WebKit" in cmd}
            self.assertTrue(any("WebProcess" in cmd for cmd in engine.values()), app.descendants())

            self.assertTrue(sb.eval_js(ARM, page="home"))
            window.key("q")

            self.assertEqual(app.wait_exit(30), 0)
            self.assertEqual(app.stderr, "")
            with open(os.path.join(sb.app_config_dir, "end.json"), encoding="utf-8") as f:
                self.assertEqual(json.load(f), {"written": "at the end"})
            wait_for(lambda: not any(process_alive(*key) for key in engine), timeout=30,
                     what="the web engine's processes ended")


if __name__ == "__main__":
    unittest.main(verbosity=2)
