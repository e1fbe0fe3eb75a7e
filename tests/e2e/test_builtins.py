"""The shell's built-in command groups as the main window's pages use them:
window state against what the X server sees, the app's identity, events
between listeners, a window menu, images and the absent tray."""

import json
import os
import shutil
import struct
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Sandbox, wait_for  # noqa: E402

TRAY_COMMANDS = ("get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                 "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible")


def png(width, height, pixel):
    """A small RGBA PNG, every pixel `pixel`."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(pixel) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def invoke(sb, command, args=None):
    """The answer of one call from the home page; a rejection comes back as {"error": text}."""
    return sb.eval_js(f"""
        try {{ return {{value: await window.__SHELL__.core.invoke({json.dumps(command)}, {json.dumps(args or {})})}}; }}
        catch (e) {{ return {{error: e}}; }}""", page="home")


class Builtins(unittest.TestCase):
    def test_window_state_matches_the_x_server(self):
        if not shutil.which("openbox"):
            self.fail("openbox is needed: maximizing takes a window manager (tools/setup installs it)")
        with Sandbox(audio=False) as sb:
            sb.spawn(["openbox", "--sm-disable"], name="openbox")
            app = sb.start_app()
            window = app.wait_window("Vardello")
            sb.wait_report({"kind": "load", "page": "home"})

            g = window.geometry()
            size = invoke(sb, "plugin:window|inner_size")["value"]
            self.assertEqual((size["width"], size["height"]), (g.width, g.height))
            self.assertEqual((size["width"], size["height"]), (1280, 800))
            position = invoke(sb, "plugin:window|inner_position")["value"]
            self.assertEqual((position["x"], position["y"]), (g.x, g.y))
            self.assertEqual(invoke(sb, "plugin:window|scale_factor")["value"], 1)
            self.assertEqual(invoke(sb, "plugin:window|title")["value"], "Vardello")
            self.assertEqual(invoke(sb, "plugin:window|get_all_windows")["value"], ["main"])
            self.assertIs(invoke(sb, "plugin:window|is_visible")["value"], True)
            monitors = invoke(sb, "plugin:window|available_monitors")["value"]
            self.assertEqual(len(monitors), 1)
            self.assertEqual(monitors[0]["size"], {"width": 1920, "height": 1080})
            self.assertEqual(monitors[0]["scaleFactor"], 1)
            self.assertEqual(invoke(sb, "plugin:window|monitor_from_point", {"x": 10, "y": 10})["value"], monitors[0])
            self.assertIsNone(invoke(sb, "plugin:window|monitor_from_point", {"x": 5000, "y": 10})["value"])

            # Maximize and back: the window manager does it, the X server shows it.
            self.assertIs(invoke(sb, "plugin:window|is_maximized")["value"], False)
            self.assertIsNone(invoke(sb, "plugin:window|maximize")["value"])
            wait_for(lambda: invoke(sb, "plugin:window|is_maximized")["value"], what="maximized")
            wait_for(lambda: window.geometry().width > 1280, what="a wider window")
            g = window.geometry()
            size = invoke(sb, "plugin:window|inner_size")["value"]
            self.assertEqual((size["width"], size["height"]), (g.width, g.height))

            self.assertIsNone(invoke(sb, "plugin:window|unmaximize")["value"])
            wait_for(lambda: not invoke(sb, "plugin:window|is_maximized")["value"], what="unmaximized")
            wait_for(lambda: window.geometry().width == 1280, what="the old width")
            self.assertEqual(invoke(sb, "plugin:window|inner_size")["value"], {"width": 1280, "height": 800})

            # Hidden, the X window is unmapped; shown, it is viewable again.
            self.assertIsNone(invoke(sb, "plugin:window|hide")["value"])
            wait_for(lambda: not window.geometry().mapped, what="unmapped")
            self.assertIs(invoke(sb, "plugin:window|is_visible")["value"], False)
            self.assertIsNone(invoke(sb, "plugin:window|show")["value"])
            wait_for(lambda: window.geometry().mapped, what="mapped")
            self.assertIs(invoke(sb, "plugin:window|is_visible")["value"], True)

            # Another window by label, and one that does not exist.
            self.assertEqual(invoke(sb, "plugin:window|title", {"label": "main"})["value"], "Vardello")
            self.assertEqual(invoke(sb, "plugin:window|title", {"label": "nowhere"}),
                             {"error": "window `nowhere` not found"})
            self.assertEqual(invoke(sb, "plugin:window|set_fullscreen", {"value": "yes"}),
                             {"error": "invalid args `value` for command `set_fullscreen`: "
                                       "invalid type: string \"yes\", expected a boolean"})
            # Not granted, so refused before any group sees it.
            self.assertEqual(invoke(sb, "plugin:window|set_title", {"title": "x"}),
                             {"error": "Command plugin:window|set_title not allowed by ACL"})
            app.kill()

    def test_app_events_images_menus_and_tray(self):
        with Sandbox(audio=False) as sb:
            app = sb.start_app()
            window = app.wait_window("Vardello")
            sb.wait_report({"kind": "load", "page": "home"})

            api = sb.eval_js("""
                const a = window.__SHELL__.app;
                return [await a.getVersion(), await a.getName(), await a.getIdentifier(),
                        await a.getShellVersion(), await a.getBundleType()];""", page="home")
            self.assertEqual(api, ["1.0.0", "Vardello", "de.orvinet.vardello", "0.1.0", None])
            self.assertEqual(invoke(sb, "plugin:app|version"), {"value": "1.0.0"})

            # Events: a page's emit reaches the listeners whose target it fits.
            heard = sb.eval_js("""
                const ev = window.__SHELL__.event;
                const got = [];
                const all = await ev.listen('vd-test', (e) => got.push(['any', e.event, e.payload]));
                const mine = await window.__SHELL__.window.getCurrentWindow()
                    .listen('vd-test', (e) => got.push(['own window', e.payload]));
                const other = await ev.listen('vd-test', (e) => got.push(['manual', e.payload]),
                                              {target: {kind: 'Window', label: 'manual'}});
                await ev.emit('vd-test', {n: 1});
                await ev.emitTo('main', 'vd-test', 2);
                await ev.emitTo({kind: 'Window', label: 'manual'}, 'vd-test', 3);
                await ev.emit('vd-other', 4);
                await new Promise((ok) => setTimeout(ok, 500));
                await all(); await mine(); await other();
                await ev.emit('vd-test', 5);
                await new Promise((ok) => setTimeout(ok, 300));
                return got;""", page="home")
            self.assertCountEqual(heard, [
                ["any", "vd-test", {"n": 1}], ["own window", {"n": 1}], ["manual", {"n": 1}],
                ["any", "vd-test", 2], ["own window", 2],
                ["any", "vd-test", 3], ["manual", 3],
            ])

            # Images from bytes, decoded natively.
            data = list(png(3, 2, (10, 20, 30, 255)))
            img = sb.eval_js(f"""
                const img = await window.__SHELL__.image.Image.fromBytes({json.dumps(data)});
                const out = {{size: await img.size(), rgba: Array.from(await img.rgba())}};
                await img.close();
                try {{ await img.size(); out.afterClose = 'still there'; }} catch (e) {{ out.afterClose = e; }}
                return out;""", page="home")
            self.assertEqual(img["size"], {"width": 3, "height": 2})
            self.assertEqual(img["rgba"], [10, 20, 30, 255] * 6)
            self.assertTrue(img["afterClose"].startswith("no image with resource id"), img["afterClose"])
            self.assertEqual(invoke(sb, "plugin:image|from_bytes", {"bytes": [1, 2, 3]})["error"][:26],
                             "failed to decode the image")

            # A window menu: a bar above the web view, whose item calls back into the page.
            before = sb.eval_js("return window.innerHeight;", page="home")
            placed = sb.eval_js("""
                const m = window.__SHELL__.menu;
                window.vdChosen = [];
                const item = await m.MenuItem.new({id: 'vd-hello', text: 'Hallo',
                                                   action: (id) => window.vdChosen.push(id)});
                const file = await m.Submenu.new({text: 'Datei', items: [item]});
                const bar = await m.Menu.new({items: [file]});
                await bar.setAsWindowMenu();
                await new Promise((ok) => setTimeout(ok, 500));
                const wv = window.__SHELL__.webview.getCurrentWebview();
                return {items: (await file.items()).map((i) => [i.id, i.kind]), text: await item.text(),
                        position: await wv.position(), size: await wv.size(), height: window.innerHeight,
                        nsapp: await m.Menu.default().then((d) =>
                            window.__SHELL__.core.invoke('plugin:menu|set_as_help_menu_for_nsapp', {rid: d.rid}))
                          .catch((e) => e)};""", page="home")
            self.assertEqual(placed["items"], [["vd-hello", "MenuItem"]])
            self.assertEqual(placed["text"], "Hallo")
            bar_height = placed["position"]["y"]
            self.assertGreater(bar_height, 10)
            self.assertEqual(placed["position"]["x"], 0)
            self.assertEqual(placed["height"], before - bar_height)
            self.assertEqual(placed["size"]["height"] + bar_height, window.geometry().height)
            self.assertEqual(placed["nsapp"], "set_as_help_menu_for_nsapp is only available on macOS")
            # Open "Datei" and choose "Hallo" with the pointer.
            window.click(12, bar_height // 2)
            time.sleep(0.7)
            window.click(24, bar_height + 14)
            chosen = wait_for(lambda: sb.eval_js("return window.vdChosen;", page="home"), what="the menu callback")
            self.assertEqual(chosen, ["vd-hello"])

            # No tray group: every tray call, granted as it is, is not found.
            for command in TRAY_COMMANDS:
                self.assertEqual(invoke(sb, "plugin:tray|" + command), {"error": "plugin tray not found"}, command)
            tray = sb.eval_js("""
                return await window.__SHELL__.tray.TrayIcon.new({tooltip: 'x'}).then(() => 'made', (e) => e);
                """, page="home")
            self.assertEqual(tray, "plugin tray not found")
            app.kill()

    def test_application_events_reach_page_listeners(self):
        # The store announces each change with AppHandle::emit.
        with Sandbox(audio=False) as sb:
            app = sb.start_app()
            app.wait_window("Vardello")
            sb.wait_report({"kind": "load", "page": "home"})
            change = sb.eval_js("""
                const got = [];
                const stop = await window.__SHELL__.event.listen('store://change', (e) => got.push(e.payload));
                const rid = await window.__SHELL__.core.invoke('plugin:store|load', {path: 'vd-events.json'});
                await window.__SHELL__.core.invoke('plugin:store|set', {rid, key: 'k', value: 7});
                for (let i = 0; i < 50 && !got.length; i++) await new Promise((ok) => setTimeout(ok, 100));
                await stop();
                return got;""", page="home")
            self.assertTrue(change, "no store://change reached the page")
            self.assertIn("vd-events.json", json.dumps(change[0]))
            app.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
