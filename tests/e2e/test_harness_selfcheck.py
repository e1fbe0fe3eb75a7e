"""The end-to-end harness checks itself: private network and names, trust in
the fixture's certificate, the fixture server and its report endpoint, the
X display, the sound recorder, and that nothing outlives the sandbox.

Needs no application binary. Prints what it measured.
"""

import json
import os
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (CHAT_HOST, DISPATCH_HOST, MANUAL_URL, ORIGIN, OTHER_HOST, Sandbox,  # noqa: E402
                     png_size, time_limit, write_tone_wav)
from harness.hosts import HOST_ADDRESSES  # noqa: E402

# Used only as a page loader: it proves that WebKit resolves the fixture
# hosts and trusts the test CA exactly as the application's web view will.
PAGE_LOADER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

results = []


def check(name):
    def wrap(fn):
        results.append((name, fn))
        return fn
    return wrap


def curl(sb, *args, timeout=20):
    return sb.run(["curl", "-sS", "--max-time", "10", *args], timeout=timeout)


@check("private network and names")
def _(sb):
    outside = os.readlink("/proc/self/ns/net")
    inside = os.readlink(f"/proc/{sb.processes()[0].pid}/ns/net")
    assert outside != inside, "the server shares the test's network namespace"
    with open("/etc/hosts") as f:
        assert "orvinet" not in f.read(), "the machine's own /etc/hosts was changed"
    addrs = sb.run(["ip", "-o", "-4", "addr"], check=True).stdout
    assert " lo " in addrs and "127.0.0.1/8" in addrs, addrs
    assert "192.0.2.1/24" in addrs, addrs
    print("  interfaces:", " | ".join(line.split("\\")[0].strip() for line in addrs.splitlines()))
    for host, want in HOST_ADDRESSES.items():
        got = sb.run(["getent", "ahostsv4", host], check=True).stdout.split()[0]
        assert got == want, f"{host} resolves to {got}, not {want}"
    print("  names:", ", ".join(f"{h} -> {a}" for h, a in HOST_ADDRESSES.items()))


@check("system bundle trusts the fixture certificate")
def _(sb):
    for host in (DISPATCH_HOST, OTHER_HOST, CHAT_HOST):
        t0 = time.monotonic()
        r = curl(sb, "-o", "/dev/null", "-w", "%{http_code} %{ssl_verify_result}", f"https://{host}/")
        assert r.returncode == 0 and r.stdout == "200 0", (host, r.returncode, r.stdout, r.stderr)
        print(f"  curl https://{host}/ with the default bundle: {r.stdout.split()[0]} "
              f"in {1000 * (time.monotonic() - t0):.0f} ms")
    # Verification is really on: an address that the certificate does not name fails.
    r = curl(sb, "-o", "/dev/null", "https://127.0.0.1/")
    assert r.returncode == 60, (r.returncode, r.stderr)
    print("  curl https://127.0.0.1/ (not in the certificate): refused, exit", r.returncode)


@check("fixture routes and test pages")
def _(sb):
    def get(url):
        r = curl(sb, "-w", "\n%{http_code}", url)
        body, _, code = r.stdout.rpartition("\n")
        return int(code), body

    code, body = get(f"{ORIGIN}/")
    assert code == 200 and 'data-page="home"' in body and 'class="home-card"' in body, code
    code, body = get(MANUAL_URL)
    assert code == 200 and 'data-page="handbuch"' in body, code
    code, body = get(f"{ORIGIN}/index.php?p=handbuch&s=2")
    assert code == 200 and 'data-page="handbuch"' in body, code
    code, _ = get(f"{ORIGIN}/index.php?p=impressum")
    assert code == 404, code
    code, body = get(f"{ORIGIN}/leitstelle.html")
    assert code == 200 and "function manageAlarmState(on)" in body and "panel-bottom" in body, code
    code, body = get(f"https://{CHAT_HOST}/invite")
    assert code == 200 and 'data-page="invite"' in body, code
    r = curl(sb, "-D", "-", "-o", "/dev/null", "-H", "Range: bytes=0-43", f"{ORIGIN}/sounds/alarm.wav")
    assert r.stdout.startswith("HTTP/1.1 206") and "Content-Range: bytes 0-43/" in r.stdout, r.stdout
    sb.add_page("/probe.html", "<!DOCTYPE html><title>probe</title><p>probe page</p>")
    code, body = get(f"https://{OTHER_HOST}/probe.html")
    assert code == 200 and "probe page" in body, code
    sb.add_page("/", "<!DOCTYPE html><title>own home</title>")
    code, body = get(f"{ORIGIN}/")
    assert code == 200 and "own home" in body, code
    os.unlink(os.path.join(sb.overlay_dir, "index.html"))
    served = [r["path"] for r in sb.requests()]
    assert "/probe.html" in served and "/index.php?p=impressum" in served, served
    print(f"  {len(served)} requests served so far; manual, dispatch, invite, ranges and test pages ok")


@check("report endpoint")
def _(sb):
    since = sb.mark()
    body = json.dumps({"kind": "selfcheck", "page": "curl", "data": {"n": 42}})
    t0 = time.time()
    r = curl(sb, "-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Type: application/json",
             "--data-binary", body, f"https://{OTHER_HOST}/report")
    assert r.stdout == "204", r.stdout
    rep = sb.wait_report({"kind": "selfcheck"}, timeout=10, since=since)
    assert rep["data"] == {"n": 42} and rep["host"] == OTHER_HOST, rep
    print(f"  report seen by the test {1000 * (rep['received'] - t0):.0f} ms after curl started")
    r = curl(sb, "-o", "/dev/null", "-w", "%{http_code}", "--data-binary", "{not json",
             f"{ORIGIN}/report")
    assert r.stdout == "400", r.stdout
    assert len(sb.reports()) == since + 1, "a malformed report was collected"


@check("WebKit loads the fixture over HTTPS")
def _(sb):
    since = sb.mark()
    t0 = time.monotonic()
    loader = sb.spawn([PAGE_LOADER, f"{ORIGIN}/"], name="page-loader")
    try:
        early = sb.wait_report({"kind": "early", "page": "home"}, timeout=60, since=since)
        load = sb.wait_report({"kind": "load", "page": "home"}, timeout=30, since=since)
        print(f"  home page loaded and reported in {time.monotonic() - t0:.2f} s "
              f"(no shell: window.__SHELL__ is {early['data']['shell']})")
        assert early["host"] == DISPATCH_HOST and early["href"] == f"{ORIGIN}/", early
        assert load["data"]["elements"][".home-card"] is not None, load
        href = sb.eval_js("return location.href", page="home", timeout=20)
        assert href == f"{ORIGIN}/", href
        # The second host lives on the second address.
        mark = sb.mark()
        sb.eval_js(f"setTimeout(() => {{ location.href = 'https://{OTHER_HOST}/leitstelle.html'; }}, 0)",
                   page="home", timeout=20)
        other = sb.wait_report({"kind": "load", "page": "leitstelle"}, timeout=30, since=mark)
        assert other["host"] == OTHER_HOST, other
        server = [r["server"] for r in sb.requests() if r["host"] == OTHER_HOST]
        assert "127.0.0.2" in server, server
        print(f"  navigation to https://{OTHER_HOST}/ served from 127.0.0.2")
    finally:
        loader.kill()
        if loader.stderr.strip():
            print("  page loader said:", loader.stderr.strip()[-800:])


@check("X display, windows and screenshots")
def _(sb):
    assert sb.env["DISPLAY"] == f":{sb.display}"
    path = sb.screenshot(os.path.join(sb.dir, "screen.png"))
    assert png_size(path) == (1920, 1080), png_size(path)
    probe = sb.spawn(["xmessage", "-title", "Harness probe", "-geometry", "320x120+40+50",
                      "-bg", "white", "probe"], name="xmessage")
    win = sb.wait_window("Harness probe", timeout=20)
    g = win.geometry()
    assert (g.x, g.y, g.width, g.height, g.mapped) == (40, 50, 320, 120, True), g
    shot = sb.grab()
    assert shot.pixel(40 + 160, 50 + 100) == (255, 255, 255), shot.pixel(200, 150)
    assert shot.pixel(1000, 900) == (0, 0, 0), shot.pixel(1000, 900)
    print(f"  display :{sb.display}, screenshot {png_size(path)}, probe window at "
          f"{g.x},{g.y} size {g.width}x{g.height}, frame extents {win.frame_extents()}")
    time.sleep(0.3)
    assert probe.running, "the probe window's client quit by itself"
    win.close()
    rc = probe.wait_exit(10)
    win.wait_gone(5)
    print(f"  polite close: the client quit with code {rc}")


@check("sound recorder sees a tone start and stop")
def _(sb):
    rec = sb.recorder
    tone = write_tone_wav(os.path.join(sb.dir, "tone.wav"), 440, 0.6)
    quiet_from = time.time()
    time.sleep(0.3)
    assert rec.segments(since=quiet_from) == [], rec.segments(since=quiet_from)
    t0 = time.time()
    sb.run(["paplay", tone], timeout=20, check=True)
    seg = rec.wait_sound(since=t0, timeout=10)
    ended = rec.wait_silence(since=seg.start, timeout=10, min_silence=0.5)
    seg = rec.segments(since=t0)[0]
    print(f"  tone heard {1000 * (seg.start - t0):.0f} ms after paplay started, lasting "
          f"{1000 * seg.duration:.0f} ms (file: 600 ms), about {seg.freq:.0f} Hz, "
          f"peak RMS {seg.peak_rms:.0f}; silence from {1000 * (ended - t0):.0f} ms")
    assert len(rec.segments(since=t0)) == 1, rec.segments(since=t0)
    assert 0.45 <= seg.duration <= 0.9, seg
    assert abs(seg.freq - 440) < 30, seg
    assert seg.start - t0 < 5, seg


def main():
    failed = []
    procs, folder = [], None
    with time_limit(240):
        t0 = time.monotonic()
        with Sandbox() as sb:
            print(f"sandbox up in {time.monotonic() - t0:.2f} s: {sb.dir}")
            for name, fn in results:
                print(f"- {name}")
                try:
                    fn(sb)
                    print("  ok")
                except Exception:
                    failed.append(name)
                    traceback.print_exc(file=sys.stdout)
            procs, folder = sb.processes(), sb.dir
            t1 = time.monotonic()
            if failed:
                sb.keep = True
        print(f"sandbox torn down in {time.monotonic() - t1:.2f} s")
    print("- clean-up")
    alive = [f"{p.name} ({p.pid})" for p in procs if os.path.exists(f"/proc/{p.pid}")]
    if alive or (not failed and os.path.exists(folder)):
        failed.append("clean-up")
        print(f"  left behind: processes {alive}, folder exists: {os.path.exists(folder)}")
    else:
        print(f"  ok: {len(procs)} processes gone")
    print(f"selfcheck: {len(results) + 1 - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
