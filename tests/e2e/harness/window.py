"""A top-level X window of the sandbox's display, driven with xdotool,
measured with xwininfo and xprop.

Without a window manager a window has no frame from the server, so its
X geometry is what the client asked for, plus any client-side decoration
(a GTK header bar; its shadow shows as _GTK_FRAME_EXTENTS). A window manager
(`Sandbox.start_window_manager`) adds its frame around the X window, as
_NET_FRAME_EXTENTS says.
"""

import os
import re
import sys
import time
from dataclasses import dataclass

_ERE_SPECIAL = set(".[]()*+?{}|^$\\")


def ere_escape(text):
    """Escape `text` for the POSIX extended regex that xdotool uses."""
    return "".join("\\" + c if c in _ERE_SPECIAL else c for c in text)


@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int
    mapped: bool


class Window:
    def __init__(self, sandbox, wid):
        self.sb = sandbox
        self.id = int(wid)

    def __repr__(self):
        return f"Window(0x{self.id:x})"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def _prop(self, name):
        res = self.sb.run(["xprop", "-id", str(self.id), name], timeout=15)
        return res.stdout if res.returncode == 0 else ""

    def title(self):
        res = self.sb.run(["xdotool", "getwindowname", str(self.id)], timeout=15)
        return res.stdout.rstrip("\n") if res.returncode == 0 else None

    def pid(self):
        res = self.sb.run(["xdotool", "getwindowpid", str(self.id)], timeout=15)
        return int(res.stdout) if res.returncode == 0 and res.stdout.strip() else None

    def exists(self):
        return self.sb.run(["xwininfo", "-id", str(self.id)], timeout=15).returncode == 0

    def geometry(self):
        """Position on the screen and size of the X window (with whatever
        decoration the client draws itself)."""
        res = self.sb.run(["xwininfo", "-id", str(self.id)], timeout=15, check=True)
        info = dict(re.findall(r"^\s*([A-Za-z -]+):\s*(.+)$", res.stdout, re.M))
        return Geometry(int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                        int(info["Width"]), int(info["Height"]),
                        info.get("Map State") == "IsViewable")

    def frame_extents(self):
        """(left, right, top, bottom) of GTK's client-side shadow, or None."""
        m = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", self._prop("_GTK_FRAME_EXTENTS"))
        return tuple(int(v) for v in m.groups()) if m else None

    def wm_frame_extents(self):
        """(left, right, top, bottom) of the frame a window manager draws
        around the window (_NET_FRAME_EXTENTS), or None."""
        m = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", self._prop("_NET_FRAME_EXTENTS"))
        return tuple(int(v) for v in m.groups()) if m else None

    def outer_geometry(self):
        """The window with the window manager's frame, on the screen."""
        g = self.geometry()
        left, right, top, bottom = self.wm_frame_extents() or (0, 0, 0, 0)
        return Geometry(g.x - left, g.y - top, g.width + left + right, g.height + top + bottom, g.mapped)

    def size_hints(self):
        """WM_NORMAL_HINTS as {"minimum": (w, h), "maximum": ..., ...}."""
        out = {}
        for key, w, h in re.findall(r"program specified (\w[\w ]*?) size: (\d+) by (\d+)",
                                    self._prop("WM_NORMAL_HINTS")):
            out[key.replace(" ", "_")] = (int(w), int(h))
        return out

    def close(self):
        """Ask politely, as a window manager's close button does."""
        e2e_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.sb.run([sys.executable, "-m", "harness.x11", str(self.sb.display), str(self.id)],
                    env={"PYTHONPATH": e2e_dir, "PYTHONDONTWRITEBYTECODE": "1"},
                    timeout=15, check=True)

    def wait_gone(self, timeout=15):
        """Wait until the window is destroyed or unmapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if not self.geometry().mapped:
                    return
            except Exception:  # gone between the queries
                return
            time.sleep(0.1)
        raise TimeoutError(f"{self!r} still shown after {timeout} s")

    def focus(self):
        self.sb.run(["xdotool", "windowraise", str(self.id)], timeout=15)
        self.sb.run(["xdotool", "windowfocus", str(self.id)], timeout=15)

    def click(self, x, y, button=1):
        """Click at (x, y) relative to the window's top-left corner."""
        self.sb.run(["xdotool", "mousemove", "--window", str(self.id), str(x), str(y),
                     "click", str(button)], timeout=15, check=True)

    def viewport_origin(self, viewport_width, viewport_height):
        """Where a web view of the given size starts inside the window.

        Assumes the web view fills the content area below anything else the
        window shows (a header bar, a toolbar), which is how a browser-like
        window is laid out.
        """
        g = self.geometry()
        left, right, top, bottom = self.frame_extents() or (0, 0, 0, 0)
        return (left + (g.width - left - right - viewport_width),
                top + (g.height - top - bottom - viewport_height))

    def key(self, *keys):
        """Focus the window and type key names (xdotool's, e.g. "Return")."""
        self.focus()
        self.sb.run(["xdotool", "key", "--clearmodifiers", *keys], timeout=15, check=True)

    def type(self, text):
        self.focus()
        self.sb.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text],
                    timeout=60, check=True)

    def screenshot(self, path):
        self.sb.run(["import", "-display", f":{self.sb.display}", "-window", str(self.id),
                     f"PNG:{path}"], timeout=60, check=True)
        return path
