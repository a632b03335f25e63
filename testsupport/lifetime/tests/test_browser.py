"""The trace page in headless Chromium, on a page of three lines made by
hand: the check passes on it, and fails on pages that go wrong as a page
can (the wrong source line lit, #line-N ignored, a request, an error)."""

import os
import shutil
import tempfile
import unittest

from lifetime import browser, page, parse_table

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
try:
    import selenium  # noqa: F401  pylint: disable=unused-import
except ImportError:
    selenium = None

TABLE = """total lines 3

object  class  role   name  lines  made at     from  in
#1      Piece  local  `p`   1-3    main.cpp:4  -     -

lines  depth  call               object  from  called in
1-1    0      construct Piece()  #1      -     main, main.cpp:4
3-3    0      destroy ~Piece()   #1      -     main, main.cpp:6

line  written by         at            on  text
1     construct Piece()  src/Piece.cpp:3  #1  "construite"
2     main()             main.cpp:5    -   "milieu"
3     destroy ~Piece()   src/Piece.cpp:4  #1  "detruite"
"""


def data():
    def row(number, text, writer, obj, at, stack):
        return {"number": number, "text": text, "writers": [(writer, obj)],
                "objects": ["#1"] if obj else [], "at": at, "stack": stack,
                "alive": ["`p`: Piece"], "built": [], "destroyed": [], "why": "",
                "guarantee": "rule", "experiments": []}
    main = ("main.cpp:4", "main")
    return {"title": "piece, case run", "note": None, "between": {}, "experiments": {},
            "guarantees": {"rule": "the language requires it"},
            "svg": '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">'
                   '<rect width="200" height="100" fill="#ffffff"/><rect class="bar" x="20" '
                   'y="10" width="11" height="80" fill="#3f72af" fill-opacity="1"/></svg>',
            "sources": {"main.cpp": "int main() {\n\n\n    Piece p;\n    milieu();\n}\n",
                        "src/Piece.cpp": "#include \"Piece.h\"\n\nconstruite\ndetruite\n"},
            "lines": [row(1, "construite", "construct Piece()", "`p`: Piece", "src/Piece.cpp:3",
                          [("src/Piece.cpp:3", "Piece::Piece"), main]),
                      row(2, "milieu", "main()", None, "main.cpp:5", [("main.cpp:5", "main")]),
                      row(3, "detruite", "destroy ~Piece()", "`p`: Piece", "src/Piece.cpp:4",
                          [("src/Piece.cpp:4", "Piece::~Piece"), ("main.cpp:6", "main")])]}


class MissingTest(unittest.TestCase):
    def test_a_missing_browser_is_said(self):
        with self.assertRaisesRegex(browser.Unavailable, "Debian packages chromium, "
                                                         "chromium-driver"):
            browser.driver_for("none", "none", 880)


@unittest.skipUnless(CHROMIUM and DRIVER and selenium,
                     "needs chromium, chromedriver and Selenium (python3-selenium)")
class BrowserTest(unittest.TestCase):
    def check(self, text):
        folder = tempfile.mkdtemp(prefix="lifetime-page-test-")
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "page.html")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        return browser.check(path, parse_table(TABLE), CHROMIUM, DRIVER, self.driver)

    def setUp(self):
        self.driver = browser.driver_for(CHROMIUM, DRIVER, 880)
        self.addCleanup(self.driver.quit)

    def test_a_page_that_works_passes_and_each_fault_fails(self):
        good = page.render(data())
        cases = [
            ("as made", good, None),
            ("the listing lights the line below", good.replace(
                "var s = document.getElementById(id);",
                "var s = document.getElementById(id.replace(/\\d+$/, function (n) "
                "{ return Number(n) + 1; }));"), "the listing highlights"),
            ("#line-N is ignored", good.replace("show(found ? Number(found[1]) : 1, false);",
                                                "show(1, false);"), "#line-2: line 1 is shown"),
            ("a request", good.replace("</main>", '<img src="http://127.0.0.1:9/x.png"></main>'),
             "the page requested http://127.0.0.1:9/x.png"),
            ("an error", good.replace("fromHash();\n})();", "fromHash(); undefinedName();\n})();"),
             "the page logged"),
            ("a blank picture", good.replace('fill="#3f72af"', 'fill="#ffffff"'),
             "the picture: the screenshot is blank"),
        ]
        for name, text, problem in cases:
            with self.subTest(name):
                problems = self.check(text)
                if problem is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(problem in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
