"""The web view's profile: what a page keeps in it outlives the process as in
a desktop browser (cookies with an expiry, local storage), what it keeps for
the session does not."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, time_limit  # noqa: E402
from harness.sandbox import APP_ID  # noqa: E402

# (name, set by, persistent)
COOKIES = [
    ("script_kept", "script", True),
    ("script_session", "script", False),
    ("header_kept", "header", True),
    ("header_session", "header", False),
]

SET = """
for (const [name, by, kept] of %s) {
  const age = kept ? 86400 : null;
  if (by === "script") {
    document.cookie = `${name}=v-${name}; Path=/; Secure; SameSite=Lax` + (age ? `; Max-Age=${age}` : "");
  } else {
    const q = new URLSearchParams({name, value: `v-${name}`});
    if (age) q.set("max-age", String(age));
    const r = await fetch("/__fixture/cookie?" + q);
    if (r.status !== 204) throw new Error("cookie endpoint answered " + r.status);
  }
}
localStorage.setItem("kept", "local-value");
return document.cookie;
"""

READ = """
return {cookie: document.cookie, local: localStorage.getItem("kept")};
"""


def cookie_names(text):
    return {part.split("=", 1)[0].strip() for part in text.split(";") if "=" in part}


class Profile(unittest.TestCase):
    def test_cookies_and_local_storage_across_a_restart(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            table = [[name, by, kept] for name, by, kept in COOKIES]
            app = sb.start_app()
            window = app.wait_window("Vardello")
            sb.wait_report({"kind": "load", "page": "home"})
            first = sb.eval_js(SET % repr(table).replace("True", "true").replace("False", "false"),
                               page="home")
            self.assertEqual(cookie_names(first), {name for name, _, _ in COOKIES})
            window.close()
            self.assertEqual(app.wait_exit(30), 0, app.stderr)
            self.assertTrue(os.path.isfile(os.path.join(sb.data_home, APP_ID, "cookies.sqlite")))

            # Same HOME: the second run finds what the first one kept.
            since = sb.mark()
            app = sb.start_app()
            window = app.wait_window("Vardello")
            sb.wait_report({"kind": "load", "page": "home"}, since=since)
            second = sb.eval_js(READ, page="home")
            names = cookie_names(second["cookie"])
            for name, by, kept in COOKIES:
                with self.subTest(cookie=name, set_by=by):
                    self.assertEqual(name in names, kept, second["cookie"])
            self.assertIn("script_kept=v-script_kept", second["cookie"])
            self.assertIn("header_kept=v-header_kept", second["cookie"])
            self.assertEqual(second["local"], "local-value")
            window.close()
            self.assertEqual(app.wait_exit(30), 0, app.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
