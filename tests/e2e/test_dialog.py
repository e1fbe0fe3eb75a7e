"""Native dialogs end to end: the dialog plug-in's commands called from the
fixture page and answered with the keyboard, and the alarm-sound choice, whose
real file dialog the test drives by typing a path."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, time_limit, write_tone_wav  # noqa: E402

PICK_TITLE = "Alarm-Sound auswählen"


def start(sb, js, page="home"):
    """Run `js` (an expression giving a promise) in the page without waiting;
    `settle(sb, name)` fetches its outcome later."""
    name = f"__t{start.count}"
    start.count += 1
    sb.eval_js(f"window.{name} = ({js}).then(v => ({{ok: true, value: v === undefined ? null : v}}),"
               f" e => ({{ok: false, error: e}})); return true;", page=page)
    return name


start.count = 0


def settle(sb, name, page="home"):
    return sb.eval_js(f"return await window.{name};", page=page, timeout=20)


def wait_other_window(sb, title, app, known, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        others = [w for w in sb.windows(title, pid=app.pid) if w != known]
        if others:
            return others[0]
        time.sleep(0.2)
    raise TimeoutError(f"no second window {title!r} within {timeout} s")


def wait_closed(sb, window, title, app, timeout=15):
    # By the visible windows' list: a window that goes between two queries
    # of its own would fail the query.
    deadline = time.monotonic() + timeout
    while window in sb.windows(title, pid=app.pid):
        if time.monotonic() > deadline:
            raise TimeoutError(f"{title!r} still shown after {timeout} s")
        time.sleep(0.1)


def launch(sb):
    app = sb.start_app()
    main = app.wait_window("Vardello")
    sb.wait_report({"kind": "load", "page": "home"})
    return app, main


class DialogCommands(unittest.TestCase):
    def test_answers_from_the_keyboard_and_rejects_malformed_arguments(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            app, main = launch(sb)

            # Return takes the default, affirmative button; Escape closes.
            cases = [
                ("confirm", "Frage 1", "Return", {"ok": True, "value": True}),
                ("confirm", "Frage 2", "Escape", {"ok": True, "value": False}),
                ("ask", "Frage 3", "Return", {"ok": True, "value": True}),
                ("ask", "Frage 4", "alt+n", {"ok": True, "value": False}),
                ("message", "Hinweis", "Return", {"ok": True, "value": None}),
            ]
            for command, title, key, expected in cases:
                with self.subTest(command=command, key=key):
                    options = json.dumps({"title": title, "kind": "warning"})
                    name = start(sb, f"__SHELL__.dialog.{command}('Weiter?', {options})")
                    dialog = sb.wait_window(title, pid=app.pid)
                    dialog.key(key)
                    self.assertEqual(settle(sb, name), expected)
                    wait_closed(sb, dialog, title, app)

            # Labels of the caller's own; the affirmative one stays the default.
            name = start(sb, "__SHELL__.dialog.ask('Senden?', {title: 'Eigene', okLabel: 'Senden',"
                             " cancelLabel: 'Lieber nicht'})")
            sb.wait_window("Eigene", pid=app.pid).key("Return")
            self.assertEqual(settle(sb, name), {"ok": True, "value": True})

            # alert returns at once; its dialog carries the product name.
            self.assertEqual(sb.eval_js("return typeof alert('Achtung');", page="home"), "undefined")
            alert = wait_other_window(sb, "Vardello", app, main)
            alert.key("Return")
            wait_closed(sb, alert, "Vardello", app)

            malformed = [
                ("plugin:dialog|message", {"message": 5},
                 "invalid args `message` for command `message`: invalid type: integer `5`, expected a string"),
                ("plugin:dialog|confirm", {"message": "x", "kind": "question"},
                 "invalid args `kind` for command `confirm`: unknown kind \"question\", expected \"info\","
                 " \"warning\" or \"error\""),
                ("plugin:dialog|open", {"filters": [{"name": "Audio", "extensions": ["*.mp3"]}]},
                 "invalid args `filters` for command `open`: filter 0: extension \"*.mp3\" must not hold any"
                 " of / \\ * ? [ ]"),
            ]
            for command, args, text in malformed:
                with self.subTest(command=command, args=args):
                    name = start(sb, f"__SHELL__.core.invoke({json.dumps(command)}, {json.dumps(args)})")
                    self.assertEqual(settle(sb, name), {"ok": False, "error": text})
            # Refused before any dialog was shown.
            self.assertEqual(sb.windows("Vardello", pid=app.pid), [main])
            self.assertNotIn("Gtk-CRITICAL", app.stderr)
            app.kill()


class PickAlarmSound(unittest.TestCase):
    def test_typed_path_is_answered_and_stored_escape_answers_null(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            folder = os.path.join(sb.dir, "alarm sounds")
            os.makedirs(folder)
            tone = write_tone_wav(os.path.join(folder, "ALARM.WAV"), 440, 0.3)
            app, _ = launch(sb)

            name = start(sb, "__SHELL__.core.invoke('pick_alarm_sound')")
            dialog = sb.wait_window(PICK_TITLE, pid=app.pid)
            # Not modal: the main window's page still gets answers.
            self.assertIsNone(sb.eval_js("return await __SHELL__.core.invoke('get_alarm_sound');", page="home"))
            dialog.key("ctrl+l")
            # The location entry takes keys only once it is shown.
            time.sleep(0.5)
            dialog.type(tone)
            sb.screenshot(os.path.join(sb.dir, "pick-typed.png"))
            # GTK itself complains about ctrl+L in its "Recent" view (its location
            # entry gets the key's release before it is realized); what is ours
            # comes after.
            logged = len(app.stderr)
            dialog.key("Return")
            self.assertEqual(settle(sb, name), {"ok": True, "value": tone})
            wait_closed(sb, dialog, PICK_TITLE, app)
            self.assertEqual(json.loads(sb.read_settings()).get("alarm_sound_path"), tone)

            name = start(sb, "__SHELL__.core.invoke('pick_alarm_sound')")
            dialog = sb.wait_window(PICK_TITLE, pid=app.pid)
            dialog.key("Escape")
            self.assertEqual(settle(sb, name), {"ok": True, "value": None})
            wait_closed(sb, dialog, PICK_TITLE, app)
            self.assertEqual(json.loads(sb.read_settings()).get("alarm_sound_path"), tone)
            self.assertEqual(sb.eval_js("return await __SHELL__.core.invoke('get_alarm_sound');", page="home"),
                             tone)
            self.assertNotIn("Gtk-CRITICAL", app.stderr[logged:])
            app.kill()

    def test_open_dialogs_hold_back_no_other_command(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            sb.write_settings({"alarm_interval_ms": 5000})
            app, _ = launch(sb)
            # More dialogs than the task runtime has workers.
            picks = [start(sb, "__SHELL__.core.invoke('pick_alarm_sound')") for _ in range(12)]
            deadline = time.monotonic() + 60
            while len(sb.windows(PICK_TITLE, pid=app.pid)) < len(picks) and time.monotonic() < deadline:
                time.sleep(0.2)
            dialogs = sb.windows(PICK_TITLE, pid=app.pid)
            self.assertEqual(len(dialogs), len(picks))

            # GTK goes on building the dialogs for a moment after they are shown.
            # The main loop alone answers a refused call; once it does so at
            # once, what the calls below wait for is a worker.
            answers = sb.eval_js(
                "const timed = async (command) => { const t0 = performance.now();"
                " const value = await __SHELL__.core.invoke(command).catch(e => e);"
                " return {command, value, ms: performance.now() - t0}; };"
                "for (let quick = 0, tries = 0; quick < 3 && tries < 200; tries++)"
                " quick = (await timed('not_a_command')).ms < 20 ? quick + 1 : 0;"
                "return [await timed('stop_alarm'), await timed('get_alarm_interval')];", page="home", timeout=60)
            print("with 12 dialogs open: " + ", ".join(f"{a['command']} {a['ms']:.1f} ms" for a in answers))
            self.assertEqual([a["value"] for a in answers], [None, 5000])
            for answer in answers:
                self.assertLess(answer["ms"], 100, answer["command"])

            for dialog in dialogs:
                dialog.key("Escape")
            for name in picks:
                self.assertEqual(settle(sb, name), {"ok": True, "value": None})
            deadline = time.monotonic() + 15
            while sb.windows(PICK_TITLE, pid=app.pid) and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(sb.windows(PICK_TITLE, pid=app.pid), [])
            app.kill()


if __name__ == "__main__":
    unittest.main()
