"""Headless Chromium draws a picture, and Pillow tells whether the
screenshot shows it."""

import os
import subprocess
import tempfile

from .picture import bar_colours, size_of
from .watch import Failed, Unavailable


def screenshot(svg_path, png_path, chromium):
    """Draws the SVG file into png_path; what is wrong with the screenshot,
    None if nothing. chromium: the browser, or "none"."""
    if chromium == "none":
        raise Unavailable("Chromium was not found when the build was configured "
                          "(Debian package chromium)")
    try:
        from PIL import Image  # pylint: disable=import-outside-toplevel
    except ImportError as error:
        raise Unavailable("Pillow is not installed for this Python (Debian package "
                          "python3-pil)") from error
    with open(svg_path, encoding="utf-8") as source:
        svg = source.read()
    width, height = size_of(svg)
    png_path = os.path.abspath(png_path)
    os.makedirs(os.path.dirname(png_path), exist_ok=True)
    if os.path.exists(png_path):
        os.remove(png_path)
    with tempfile.TemporaryDirectory(prefix="lifetime-chromium-") as profile:
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile,
                   "--window-size=%d,%d" % (width, height), "--screenshot=" + png_path]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command.append("file://" + os.path.abspath(svg_path))
        try:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=60, check=False)
        except subprocess.TimeoutExpired as error:
            raise Failed("Chromium did not finish within 60 s") from error
    if not os.path.exists(png_path):
        last = (done.stderr.strip().splitlines() or ["no message"])[-1]
        raise Failed("Chromium wrote no screenshot: %s" % last)
    with Image.open(png_path) as image:
        return blank_reason(image, bar_colours(svg))


def blank_reason(image, colours):
    """Why a screenshot shows no drawing (None if it does): nearly every
    pixel the background's, or a bar colour of the picture missing."""
    pixels = image.convert("RGB")
    counts = {colour: count for count, colour in pixels.getcolors(pixels.width * pixels.height)}
    background = max(counts, key=counts.get)
    drawn = pixels.width * pixels.height - counts[background]
    if drawn == 0:
        return "the screenshot is blank"
    if drawn < 0.005 * pixels.width * pixels.height:
        return "the screenshot is nearly blank (%d pixels drawn)" % drawn
    for colour in colours:
        if counts.get(tuple(colour), 0) < 20:
            return "no bar of colour #%02x%02x%02x in the screenshot" % tuple(colour)
    return None
