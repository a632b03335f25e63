"""Reads a PNG with the standard library, to tell a drawn screenshot from a
blank one."""

import struct
import zlib


class PngError(Exception):
    pass


class Image:
    def __init__(self, width, height, channels, rows):
        self.width = width
        self.height = height
        self.channels = channels
        self.rows = rows  # one bytes object per row, channels bytes a pixel

    def pixels(self):
        step = self.channels
        for row in self.rows:
            for start in range(0, len(row), step):
                yield tuple(row[start:start + 3])


def decode(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PngError("not a PNG file")
    offset = 8
    header = None
    compressed = []
    while offset < len(data):
        (length,) = struct.unpack(">I", data[offset:offset + 4])
        kind = data[offset + 4:offset + 8]
        body = data[offset + 8:offset + 8 + length]
        offset += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise PngError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise PngError("unsupported PNG (depth %d, colour type %d, interlace %d)"
                       % (depth, colour, interlace))
    raw = zlib.decompress(b"".join(compressed))
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    position = 0
    for _ in range(height):
        kind = raw[position]
        line = bytearray(raw[position + 1:position + 1 + stride])
        position += 1 + stride
        unfilter(kind, line, previous, channels)
        previous = line
        if channels < 3:  # grey: widened, so that every pixel reads as RGB
            rows.append(bytes(b for value in line[::channels] for b in (value, value, value)))
        else:
            rows.append(bytes(line))
    return Image(width, height, max(channels, 3), rows)


def unfilter(kind, line, previous, bpp):
    if kind == 0:
        return
    if kind == 1:
        for i in range(bpp, len(line)):
            line[i] = (line[i] + line[i - bpp]) & 0xFF
    elif kind == 2:
        for i in range(len(line)):
            line[i] = (line[i] + previous[i]) & 0xFF
    elif kind == 3:
        for i in range(len(line)):
            left = line[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
    elif kind == 4:
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            if pa <= pb and pa <= pc:
                predictor = a
            elif pb <= pc:
                predictor = b
            else:
                predictor = c
            line[i] = (line[i] + predictor) & 0xFF
    else:
        raise PngError("unknown filter type %d" % kind)


def blank_reason(image, colours, tolerance=6):
    """None when the image shows a drawing: more than a sliver of pixels
    differ from the background, and every colour in colours shows somewhere.
    Otherwise, why it looks blank."""
    counts = {}
    for pixel in image.pixels():
        counts[pixel] = counts.get(pixel, 0) + 1
    if len(counts) < 2:
        return "the screenshot is blank: all %d pixels are one colour" % (image.width * image.height)
    background, most = max(counts.items(), key=lambda item: item[1])
    drawn = image.width * image.height - most
    if drawn * 200 < image.width * image.height:
        return "the screenshot is nearly blank: %d pixels differ from the background %s" % (
            drawn, background)
    missing = []
    for colour in colours:
        if not any(all(abs(p[i] - colour[i]) <= tolerance for i in range(3)) for p in counts):
            missing.append("#%02x%02x%02x" % colour)
    if missing:
        return "the screenshot shows no bar of colour %s" % ", ".join(missing)
    return None
