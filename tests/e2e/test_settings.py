"""The alarm interval kept in settings.json, end to end: set and read back from
the remote page in window "main", the exact file on disk, a second run of the
application, and the store's page API and change event in the same page."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, time_limit  # noqa: E402

INVOKE = """
const invoke = window.__SHELL__.core.invoke;
try {
  return {ok: await invoke(%s, %s)};
} catch (error) {
  return {rejected: error};
}
"""


def invoke(sb, command, args="{}", page="home"):
    return sb.eval_js(INVOKE % (f'"{command}"', args), page=page)


class Settings(unittest.TestCase):
    def test_interval_survives_a_restart_in_the_file_form(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            app = sb.start_app()
            app.wait_window("Vardello")
            self.assertEqual(invoke(sb, "get_alarm_interval"), {"ok": 2500})
            self.assertIsNone(sb.read_settings(), "reading writes nothing")

            self.assertEqual(invoke(sb, "set_alarm_interval", "{intervalMs: 5000}"), {"ok": None})
            self.assertEqual(invoke(sb, "get_alarm_interval"), {"ok": 5000})
            self.assertEqual(sb.read_settings(), '{\n  "alarm_interval_ms": 5000\n}')

            refused = invoke(sb, "set_alarm_interval", "{intervalMs: -1}")
            self.assertTrue(refused["rejected"].startswith(
                "invalid args `intervalMs` for command `set_alarm_interval`: "), refused)
            self.assertEqual(invoke(sb, "get_alarm_interval"), {"ok": 5000})
            app.kill()

            app = sb.start_app()
            app.wait_window("Vardello")
            self.assertEqual(invoke(sb, "get_alarm_interval"), {"ok": 5000})
            self.assertEqual(sb.read_settings(), '{\n  "alarm_interval_ms": 5000\n}')
            app.kill()

    def test_page_store_api_sees_the_settings_and_their_changes(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            sb.write_settings('{"alarm_interval_ms": 4000, "theme": "dark"}')
            app = sb.start_app()
            app.wait_window("Vardello")
            seen = sb.eval_js("""
                const store = await window.__SHELL__.store.load("settings.json");
                let hear;
                const heard = new Promise((resolve) => { hear = resolve; });
                await store.onKeyChange("alarm_interval_ms", hear);
                const before = await store.get("alarm_interval_ms");
                await window.__SHELL__.core.invoke("set_alarm_interval", {intervalMs: 6000});
                return {before, heard: await heard, theme: await store.get("theme"),
                        keys: (await store.keys()).sort()};
            """, page="home")
            self.assertEqual(seen, {"before": 4000, "heard": 6000, "theme": "dark",
                                    "keys": ["alarm_interval_ms", "theme"]})
            refused = sb.eval_js("""
                try {
                  await window.__SHELL__.store.load("../escape.json");
                  return "loaded";
                } catch (error) {
                  return error;
                }
            """, page="home")
            self.assertEqual(refused, 'store path "../escape.json" is refused: it must be a relative path '
                                      "inside the application's config folder")
            app.kill()

    def test_a_hostile_file_loads_as_empty_and_the_next_save_mends_it(self):
        with time_limit(300), Sandbox(audio=False) as sb:
            # Far deeper than the store keeps; private to its user; beside it
            # the temporary file of a save that was killed.
            deep = '{"alarm_interval_ms": 5000, "x": ' + "[" * 200_000 + "]" * 200_000 + "}"
            path = sb.write_settings(deep)
            os.chmod(path, 0o600)
            stale = os.path.join(sb.app_config_dir, ".settings.json.0123456789abcdef.tmp")
            with open(stale, "w") as f:
                f.write('{"alarm_')
            app = sb.start_app()
            app.wait_window("Vardello")
            since = sb.mark()
            # The bridge reads the sound and the interval at each page load.
            sb.eval_js("location.href = '/leitstelle.html'; return true;", page="home")
            sb.wait_report(lambda r: r.get("kind") == "console" and "Alarm bridge active (custom sound: false,"
                           " interval: 2500ms)" in r["data"]["text"], since=since)
            self.assertEqual(invoke(sb, "get_alarm_interval", page="leitstelle"), {"ok": 2500})
            self.assertEqual(sb.read_settings(), deep, "loading leaves the file as it is")

            self.assertEqual(invoke(sb, "set_alarm_interval", "{intervalMs: 7000}", page="leitstelle"), {"ok": None})
            self.assertEqual(sb.read_settings(), '{\n  "alarm_interval_ms": 7000\n}')
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
            self.assertFalse(os.path.exists(stale))
            self.assertTrue(app.running)
            app.kill()


if __name__ == "__main__":
    unittest.main()
