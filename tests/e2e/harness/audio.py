"""Sound for the tests: tone files, and a recorder of the null sink's monitor.

The recorder keeps `parec` attached for the sandbox's whole life (a stream
that attaches late misses the start of a sound) and maps every sample to
wall-clock time, so its figures compare with the pages' `Date.now() / 1000`.
"""

import array
import io
import math
import os
import threading
import time
import wave
from dataclasses import dataclass

RATE = 16000
WINDOW = 0.01            # seconds per RMS window
THRESHOLD = 200          # RMS (16-bit) that counts as sound, about -44 dBFS


def tone_wav_bytes(freq, seconds, rate=44100, amplitude=0.5, channels=1):
    """A sine tone as a 16-bit WAV file's bytes."""
    frames = int(round(seconds * rate))
    peak = int(32767 * amplitude)
    mono = array.array("h", (int(peak * math.sin(2 * math.pi * freq * i / rate))
                             for i in range(frames)))
    if channels > 1:
        data = array.array("h", (s for s in mono for _ in range(channels)))
    else:
        data = mono
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())
    return buf.getvalue()


def write_tone_wav(path, freq, seconds, **kw):
    with open(path, "wb") as f:
        f.write(tone_wav_bytes(freq, seconds, **kw))
    return path


@dataclass
class Segment:
    """A stretch of sound: wall-clock start and end (None while it lasts)."""
    start: float
    end: float | None
    peak_rms: float
    freq: float          # estimated from zero crossings; exact for a pure tone

    @property
    def duration(self):
        return None if self.end is None else self.end - self.start


def _frequency(crossings):
    """Tone frequency from the zero crossings of a segment's loud windows.

    The first and last windows are mostly partly silent (the sound starts or
    ends inside them), so they are left out once there is anything between.
    """
    inner = crossings[1:-1] if len(crossings) >= 3 else crossings
    return sum(inner) / (2 * len(inner) * WINDOW)


class Recorder:
    """Reads 16-bit mono samples from a running `parec` and analyses them."""

    def __init__(self, proc, rate=RATE):
        self.proc = proc
        self.rate = rate
        self._win = int(rate * WINDOW)
        self._lock = threading.Condition()
        self._samples = array.array("h")
        self._windows = []       # (rms, zero crossings) per window
        self._offset = None      # wall-clock time of sample 0
        self._carry = b""
        self._thread = threading.Thread(target=self._read, daemon=True, name="parec")
        self._thread.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            arrived = time.time()
            if not chunk:
                with self._lock:
                    self._lock.notify_all()
                return
            data = self._carry + chunk
            cut = len(data) - len(data) % 2
            self._carry = data[cut:]
            with self._lock:
                self._samples.frombytes(data[:cut])
                n = len(self._samples)
                # The earliest arrival bounds the latency: pulse's clock does
                # not drift against ours, so the smallest offset is the truest.
                cand = arrived - n / self.rate
                if self._offset is None or cand < self._offset:
                    self._offset = cand
                self._analyse()
                self._lock.notify_all()

    def _analyse(self):
        s, w = self._samples, self._win
        for k in range(len(self._windows), len(s) // w):
            part = s[k * w:(k + 1) * w]
            rms = math.sqrt(sum(x * x for x in part) / w)
            zc = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
            self._windows.append((rms, zc))

    def join(self, timeout):
        """Wait for the reader to see the end of the stream."""
        self._thread.join(timeout)

    def wait_ready(self, timeout=10):
        deadline = time.monotonic() + timeout
        with self._lock:
            while self._offset is None:
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise TimeoutError("the recorder delivered no samples")
                self._lock.wait(min(left, 0.1))

    def now(self):
        """Wall-clock time of the newest sample."""
        with self._lock:
            return self._offset + len(self._samples) / self.rate

    def _t(self, k):
        return self._offset + k * self._win / self.rate

    def _index(self, when):
        return int((when - self._offset) * self.rate / self._win)

    def segments(self, since=None, until=None, threshold=THRESHOLD, min_gap=0.05):
        """Stretches of sound between `since` and `until` (wall-clock times).

        A sound already going at `since` yields a segment that starts there.
        Gaps shorter than `min_gap` seconds are bridged, so one tone with a
        quiet zero crossing stays one segment.
        """
        with self._lock:
            if self._offset is None:
                return []
            wins = list(self._windows)
            t = self._t
            first = 0 if since is None else max(0, self._index(since))
            last = len(wins) if until is None else min(len(wins), self._index(until) + 1)
            segs, cur, quiet = [], None, 0
            gap = max(1, int(round(min_gap / WINDOW)))
            for k in range(first, last):
                rms, zc = wins[k]
                if rms >= threshold:
                    if cur is None:
                        cur = [k, k, rms, []]
                    cur[1], cur[2] = k, max(cur[2], rms)
                    cur[3].append(zc)
                    quiet = 0
                elif cur is not None:
                    quiet += 1
                    if quiet >= gap:
                        segs.append((cur, False))
                        cur, quiet = None, 0
            if cur is not None:
                # Too little quiet at the end of the recording to call it over.
                segs.append((cur, last == len(wins)))
            return [Segment(t(k0), None if still else t(k1 + 1), peak, _frequency(zcs))
                    for (k0, k1, peak, zcs), still in segs]

    def _wait(self, test, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            found = test()
            if found is not None:
                return found
            if time.monotonic() > deadline:
                raise TimeoutError(f"no {what} within {timeout} s")
            if self.proc.poll() is not None:
                raise RuntimeError("the recorder has stopped")
            with self._lock:
                self._lock.wait(0.02)

    def wait_sound(self, since=None, timeout=10, threshold=THRESHOLD, min_length=0.02):
        """The first segment that starts after `since` and lasts `min_length`."""
        def test():
            for seg in self.segments(since, threshold=threshold):
                dur = seg.duration if seg.end is not None else self.now() - seg.start
                if dur >= min_length:
                    return seg
            return None
        return self._wait(test, timeout, "sound")

    def wait_silence(self, since=None, timeout=10, min_silence=0.3, threshold=THRESHOLD):
        """Wait for `min_silence` seconds without sound after `since`.

        Returns the wall-clock time at which that silence began: the end of
        the last sound, or `since` if nothing sounded after it.
        """
        def test():
            now = self.now()
            segs = self.segments(since, threshold=threshold)
            if segs and segs[-1].end is None:
                return None
            began = segs[-1].end if segs else (since if since is not None else self._offset)
            return began if now - began >= min_silence else None
        return self._wait(test, timeout, f"{min_silence} s of silence")

    def save_wav(self, path):
        with self._lock:
            data = self._samples.tobytes()
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(self.rate)
            w.writeframes(data)
        return path
