"""Start at login from the main window's page: the XDG autostart entry that
enable writes, what is_enabled reports, disable, and the plug-in's failing init."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox  # noqa: E402

# A folder name with what the Exec rules must quote or escape.
AWKWARD_DIR = 'Start "Ordner" $HOME `id` 100% \\back\\ & ü'


def exec_argv(value):
    """The arguments of an Exec value as it stands in the file, by the Desktop
    Entry rules: key-file escapes, then field codes, then quoting."""
    unescaped, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            unescaped += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
            i += 2
        else:
            unescaped += value[i]
            i += 1
    if "%" in unescaped.replace("%%", ""):
        raise AssertionError(f"field code in {value!r}")
    text = unescaped.replace("%%", "%")
    args, current, quoted, i, started = [], "", False, 0, False
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
                current += text[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started:
                args.append(current)
            current, started = "", False
        else:
            current += c
            started = True
        i += 1
    if quoted:
        raise AssertionError(f"unterminated quote in {value!r}")
    if started:
        args.append(current)
    return args


def entry_keys(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines
    return dict(line.split("=", 1) for line in lines[1:] if line)


class Autostart(unittest.TestCase):
    def test_enable_is_enabled_disable_from_the_page(self):
        with Sandbox(audio=False) as sb:
            # Run from a path that a careless Exec line would break.
            folder = os.path.join(sb.dir, AWKWARD_DIR)
            os.makedirs(folder)
            binary = os.path.join(folder, "vardello")
            os.link(os.path.realpath(os.environ["VARDELLO_BIN"]), binary)
            app = sb.start_app(binary=binary)
            app.wait_window("Vardello")
            sb.wait_report({"kind": "load", "page": "home"})
            entry = os.path.join(sb.config_home, "autostart", "Vardello.desktop")

            api = "window.__SHELL__.autostart"
            self.assertIs(sb.eval_js(f"return await {api}.isEnabled();", page="home"), False)
            self.assertIsNone(sb.eval_js(f"return await {api}.enable();", page="home"))
            self.assertIs(sb.eval_js(f"return await {api}.isEnabled();", page="home"), True)
            self.assertTrue(os.path.isfile(entry))
            keys = entry_keys(entry)
            self.assertEqual(keys["Type"], "Application")
            self.assertEqual(keys["Name"], "Vardello")
            self.assertEqual(keys["X-GNOME-Autostart-enabled"], "true")
            self.assertEqual(exec_argv(keys["Exec"]), [binary, "--minimized"])

            # Switched off by hand: present, but not enabled.
            with open(entry, "a", encoding="utf-8") as f:
                f.write("Hidden=true\n")
            self.assertIs(sb.eval_js(f"return await {api}.isEnabled();", page="home"), False)

            self.assertIsNone(sb.eval_js(f"return await {api}.disable();", page="home"))
            self.assertFalse(os.path.exists(entry))
            self.assertIs(sb.eval_js(f"return await {api}.isEnabled();", page="home"), False)
            self.assertEqual(os.listdir(os.path.dirname(entry)), [])
            app.kill()

    def test_init_fails_without_the_executables_path(self):
        with Sandbox(audio=False) as sb:
            # Without /proc the plug-in cannot learn where the executable is.
            res = sb.run(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                          'mount -t tmpfs none /proc && exec "$0"', os.environ["VARDELLO_BIN"]], timeout=60)
            self.assertEqual(res.returncode, 101, res.stderr)
            self.assertIn("error while running Vardello: failed to determine the executable's path: ", res.stderr)
            self.assertEqual(sb.windows("Vardello"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
