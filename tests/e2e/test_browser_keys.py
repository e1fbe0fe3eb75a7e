"""The keys a desktop browser gives its pages, in the shell's windows: reload,
zoom (also with Ctrl and the wheel), find, print, back and forward; and a page
that handles a key itself keeps it."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, time_limit, wait_for  # noqa: E402

MANUAL_TITLE = "Vardello \u2014 Bedienungsanleitung"


def view_size(sb, page="home"):
    return sb.eval_js("return [innerWidth, innerHeight]", page=page)


def start_on_home(sb):
    """The application, its main window and the home page's first report, once loaded."""
    app = sb.start_app()
    window = app.wait_window("Vardello")
    first = sb.wait_report({"kind": "early", "page": "home"})
    sb.wait_report({"kind": "load", "page": "home", "cid": first["cid"]})
    return app, window, first


class BrowserKeys(unittest.TestCase):
    def test_reload_zoom_find_print_and_history(self):
        with time_limit(400), Sandbox(audio=False) as sb:
            app, window, first = start_on_home(sb)

            # F5 and Ctrl+R load the page anew, and the bridge runs again in it.
            seen = {first["cid"]}
            for key in ("F5", "ctrl+r", "ctrl+shift+r", "ctrl+F5"):
                with self.subTest(key=key):
                    since = sb.mark()
                    window.key(key)
                    early = sb.wait_report(lambda r: r.get("kind") == "early" and r.get("page") == "home"
                                           and r.get("cid") not in seen, since=since)
                    seen.add(early["cid"])
                    self.assertEqual(early["data"]["invoke"], "function")
                    self.assertFalse(early["data"]["confirmNative"])
                    sb.wait_report({"kind": "load", "page": "home", "cid": early["cid"]}, since=since)

            # Zoom: the page's view in CSS pixels shrinks as the zoom grows.
            self.assertEqual(view_size(sb), [1280, 800])
            steps = [("ctrl+plus", lambda w: 1150 < w < 1180), ("ctrl+minus", lambda w: w == 1280),
                     ("ctrl+minus", lambda w: 1400 < w < 1440), ("ctrl+0", lambda w: w == 1280)]
            for key, fits in steps:
                with self.subTest(key=key):
                    window.key(key)
                    wait_for(lambda: fits(view_size(sb)[0]), what=f"the zoom after {key}")
            window.focus()
            sb.run(["xdotool", "mousemove", "--window", str(window.id), "640", "400"], check=True)
            sb.run(["xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl"], check=True)
            wait_for(lambda: 1150 < view_size(sb)[0] < 1180, what="the zoom after Ctrl and the wheel")
            window.key("ctrl+0")
            wait_for(lambda: view_size(sb)[0] == 1280, what="the zoom reset")

            # Find: a bar above the page takes the keys; Enter finds, Escape
            # closes it and gives the keys back to the page.
            window.key("ctrl+f")
            wait_for(lambda: view_size(sb)[1] < 800, what="the find bar")
            self.assertFalse(sb.eval_js("return document.hasFocus()", page="home"))
            window.type("anmelden")
            window.key("Return")
            wait_for(lambda: sb.eval_js("return String(getSelection())", page="home").lower() == "anmelden",
                     what="the text found")
            window.key("Escape")
            wait_for(lambda: view_size(sb)[1] == 800, what="the find bar closed")
            self.assertTrue(sb.eval_js("return document.hasFocus()", page="home"))

            # Print: the system's print dialog, for this window.
            window.key("ctrl+p")
            dialog = app.wait_window("Print")
            dialog.key("Escape")
            dialog.wait_gone()

            # Back and forward after a navigation.
            since = sb.mark()
            sb.eval_js("location.href = '/leitstelle.html'; return true;", page="home")
            sb.wait_report({"kind": "load", "page": "leitstelle"}, since=since)
            window.key("alt+Left")
            self.assertEqual(sb.eval_js("return location.pathname", page="home"), "/")
            window.key("alt+Right")
            self.assertEqual(sb.eval_js("return location.pathname", page="leitstelle"), "/leitstelle.html")

            # The manual window has them too.
            self.assertIsNone(sb.eval_js("return await window.__SHELL__.core.invoke('open_manual');",
                                         page="leitstelle"))
            manual = app.wait_window(MANUAL_TITLE)
            early = sb.wait_report({"kind": "early", "page": "handbuch"})
            sb.wait_report({"kind": "load", "page": "handbuch"})
            since = sb.mark()
            manual.key("F5")
            sb.wait_report(lambda r: r.get("kind") == "early" and r.get("page") == "handbuch"
                           and r.get("cid") != early["cid"], since=since)
            self.assertNotIn("CRITICAL", app.stderr)
            app.kill()

    def test_a_page_that_handles_a_key_keeps_it(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            app, window, first = start_on_home(sb)
            sb.eval_js("""
                window.addEventListener("keydown", (event) => {
                  if (event.key !== "x") event.preventDefault();
                  if (!["Control", "Shift", "Alt"].includes(event.key))
                    vdFixture.report("key", {key: event.key, prevented: event.defaultPrevented});
                });
                return true;""", page="home")
            since = sb.mark()
            served = len(sb.requests())
            for key in ("F5", "ctrl+r", "ctrl+f", "ctrl+plus"):
                window.key(key)
            # The window hands the page its keys in order, each after the one
            # before was dealt with: once "x" is in, the others are done.
            window.key("x")
            sb.wait_report(lambda r: r.get("kind") == "key" and r["data"]["key"] == "x", since=since)
            time.sleep(1)
            keys = [r["data"] for r in sb.reports()[since:] if r.get("kind") == "key"]
            self.assertEqual([k["key"] for k in keys], ["F5", "r", "f", "+", "x"])
            self.assertTrue(all(k["prevented"] for k in keys[:-1]))
            self.assertFalse([r for r in sb.reports()[since:] if r.get("kind") == "early"])
            self.assertFalse([r for r in sb.requests()[served:] if r["path"] == "/"])
            self.assertEqual(view_size(sb), [1280, 800])
            self.assertEqual(sb.eval_js("return vdFixture.page", page="home"), "home")
            self.assertEqual(sb.reports()[-1]["cid"], first["cid"])
            app.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
