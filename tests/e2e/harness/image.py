"""Screen images: the size of a PNG screenshot, and pixels of a raw grab."""

import struct


def png_size(path):
    """(width, height) of a PNG file; ValueError if it is none."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


class Image:
    """8-bit RGB pixels, as `import` writes them in the PPM format."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def colours(self, x, y, width, height, step=4):
        """The colours seen in a rectangle, sampled every `step` pixels."""
        return {self.pixel(px, py)
                for py in range(max(0, y), min(y + height, self.height), step)
                for px in range(max(0, x), min(x + width, self.width), step)}


def read_ppm(data):
    """Parse a binary PPM (P6, maxval 255)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise ValueError("not an 8-bit binary PPM")
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError("PPM data is short")
    return Image(width, height, pixels)
