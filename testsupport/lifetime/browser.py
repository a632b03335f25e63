"""A trace page (page.py) opened in headless Chromium through ChromeDriver
and Selenium, and checked against the table of its run: for every line,
selected by a click or by the arrow keys, the writer, the place of the code
and the object that the page shows, and the source line it highlights; a
link to #line-N selects line N; the picture shows its bars; and the page
makes no network request and logs no error."""

import base64
import io
import json
import os
import tempfile

from .page import anchor
from .watch import Unavailable


def driver_for(chromium, chromedriver, width):
    """A headless Chromium at the given width, with its logs kept."""
    if "none" in (chromium, chromedriver):
        raise Unavailable("Chromium or ChromeDriver was not found when the build was configured "
                          "(Debian packages chromium, chromium-driver)")
    try:
        from selenium import webdriver  # pylint: disable=import-outside-toplevel
        from selenium.webdriver.chrome.service import Service  # pylint: disable=import-outside-toplevel
    except ImportError as error:
        raise Unavailable("Selenium is not installed for this Python (Debian package "
                          "python3-selenium)") from error
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-sync",
                 "--disable-background-networking", "--disable-component-update",
                 "--window-size=%d,1000" % width,
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="lifetime-page-")):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(chromedriver), options=options)


def expected(table):
    """For each line of the table: its writers, place and objects, as the
    page names them."""
    objects = {obj["id"]: obj for obj in table.objects}

    def shown(ident):
        obj = objects[ident]
        return ("%s of %s" % (obj["name"], shown(obj["holder"])) if obj["holder"]
                else "%s: %s" % (obj["name"], obj["class"]))
    return {line["number"]: ([w for w in line["writers"] if w],
                             line["at"] or "-",
                             [shown(o) if o else "no object"
                              for w, o in zip(line["writers"], line["objects"]) if w])
            for line in table.lines}


SHOWN = """
var d = document.querySelector('.detail:not([hidden])');
function texts(selector) {
  return Array.prototype.map.call(d.querySelectorAll(selector), function (e) {
    return e.innerText.trim(); });
}
return [Number(d.dataset.line), texts('.writer'), d.querySelector('.at').innerText.trim(),
        texts('.object'), Array.prototype.map.call(
          document.querySelectorAll('.source span.at'), function (e) { return e.id; })];
"""


def check(page_path, table, chromium, chromedriver, driver=None):
    """What is wrong with the page, [] if nothing (driver: a browser of
    driver_for to use, else one of its own)."""
    from selenium.webdriver.common.by import By  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.common.keys import Keys  # pylint: disable=import-outside-toplevel
    want = expected(table)
    url = "file://" + os.path.abspath(page_path)
    problems = []
    own = driver is None
    driver = driver or driver_for(chromium, chromedriver, 880)
    driver.get_log("performance")  # what an earlier page left
    driver.get_log("browser")
    try:
        def shown():
            # What the page shows now, read in one call.
            return driver.execute_script(SHOWN)

        def compare(number, how, seen=None):
            line, texts, at, objects, lit = seen or shown()
            writers, place, names = want[number]
            names = [name.replace("`", "") for name in names]
            if line != number:
                problems.append("%s: line %d is shown instead" % (how, line))
                return
            if (texts, at, objects) != (writers, place, names):
                problems.append("%s: the page shows %s at %s on %s, the table %s at %s on %s"
                                % (how, texts, at, objects, writers, place, names))
            if place != "-" and lit != [anchor(place)]:
                problems.append("%s: the listing highlights %s, not %s" % (how, lit or "nothing",
                                                                         place))
        count = len(want)
        middle = (count + 1) // 2
        driver.get(url + "#line-%d" % middle)
        compare(middle, "#line-%d" % middle)
        driver.find_element(By.ID, "line-1").click()
        compare(1, "a click on line 1")
        # The keys, as a learner steps: down to the fourth line, up one.
        for number in range(2, min(count, 4) + 1):
            driver.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
            compare(number, "the down arrow to line %d" % number)
        if count > 1:
            driver.switch_to.active_element.send_keys(Keys.ARROW_UP)
            compare(min(count, 4) - 1, "the up arrow to line %d" % (min(count, 4) - 1))
        # Then every line, each selected by a click on its link, read in one
        # call to the browser.
        every = driver.execute_script(
            "var out = []; for (var n = 1; n <= arguments[0]; ++n) {"
            " document.getElementById('line-' + n).click(); out.push((function () {"
            + SHOWN.replace("return [", "return [").strip() + "})()); } return out;", count)
        for number, seen in enumerate(every, 1):
            compare(number, "a click on line %d" % number, seen)
        driver.find_element(By.ID, "line-%d" % middle).click()
        compare(middle, "a click on line %d" % middle)
        problems += picture_problems(driver, By)
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                requested = message["params"]["request"]["url"].split("#")[0]
                # The browser's own pages (chrome://, about:) are not the page's.
                if requested != url and requested.split(":")[0] in ("http", "https", "ws",
                                                                     "wss", "ftp", "file"):
                    problems.append("the page requested %s" % requested)
        problems += ["the page logged: %s" % entry["message"]
                     for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    finally:
        if own:
            driver.quit()
    return problems


def picture_problems(driver, by):
    """What is wrong with the page's picture as Chromium draws it."""
    from PIL import Image  # pylint: disable=import-outside-toplevel
    from .picture import bar_colours
    from .screenshot import blank_reason
    svg = driver.find_element(by.CSS_SELECTOR, "#picture svg")
    # The whole picture, beyond the window's height.
    box = driver.execute_script(
        "var r = arguments[0].getBoundingClientRect(); return {x: r.left + scrollX, "
        "y: r.top + scrollY, width: r.width, height: r.height, scale: 1};", svg)
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True, "clip": box})
    drawn = Image.open(io.BytesIO(base64.b64decode(shot["data"])))
    problem = blank_reason(drawn, bar_colours(svg.get_attribute("outerHTML")))
    return ["the picture: %s" % problem] if problem else []
