"""Whether a screenshot of a picture shows its drawing."""


def blank_reason(image, colours):
    """Why a screenshot (a Pillow image) shows no drawing (None if it does):
    nearly every pixel the background's, or a bar colour of the picture
    missing."""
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
