"""tools/demo, as a newcomer runs it: three screenshots of the right windows."""

import os
import subprocess
import sys
import tempfile
import unittest

E2E_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(os.path.dirname(E2E_DIR))
sys.path.insert(0, E2E_DIR)
from harness import png_size  # noqa: E402

SHOTS = {"home.png": (1280, 800), "dispatch.png": (1280, 800), "manual.png": (1100, 780)}


class Demo(unittest.TestCase):
    def test_saves_the_three_screenshots(self):
        with tempfile.TemporaryDirectory() as out:
            env = dict(os.environ, VARDELLO_DEMO_OUT=out)
            res = subprocess.run([os.path.join(REPO_DIR, "tools", "demo"), "--no-build"], env=env,
                                 capture_output=True, text=True, timeout=300)
            self.assertEqual(res.returncode, 0, res.stderr)
            for name, size in SHOTS.items():
                path = os.path.join(out, name)
                self.assertIn(name, res.stdout)
                self.assertEqual(png_size(path), size, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
