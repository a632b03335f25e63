"""Tests of the checks of an observed run, of the table and of the picture,
on small hand-made observer logs (test_observer.py watches real runs)."""

import os
import re
import tempfile
import unittest
from xml.etree import ElementTree

from lifetime import model, picture, table as tables
from lifetime.screenshot import blank_reason

try:
    from PIL import Image
except ImportError:
    Image = None


class Run:
    """An observer log written by hand: one program, frames in main. A call
    of kind "call" is a function's frame, which leaves no record of its own:
    the writes made while it is the innermost open call name it."""

    def __init__(self, classes, lines=None):
        self.classes = classes
        self.lines = lines  # what the run prints; lines of one character if None
        self.records = []
        self.open = []  # the calls entered and not exited: (seq, details)
        self.nl = 0
        self.pos = 0

    def add(self, record):
        self.records.append(dict(record, seq=len(self.records), nl=self.nl, pos=self.pos))
        return self.records[-1]["seq"]

    def write(self, count=1, bytes_=0):
        """The innermost call open writes the next count lines, whole, or
        the first bytes_ of one."""
        seq, details = self.open[-1] if self.open else (None, None)
        if details is None:
            writer = {"call": None, "signature": None}
        elif details["kind"] == "call":
            writer = {"call": None, "signature": details["signature"], "id": seq,
                      "cls": details["cls"], "this": details["this"]}
        else:
            writer = {"call": seq}
        frame = {"fn": details["signature"].split("(")[0] if details else "??",
                 "file": "main.cpp", "line": 10, "implicit": False}
        self.add(dict({"t": "write", "frames": [frame] + (details or {}).get("frames", []),
                       "seen": [], "this": None, "cls": None, "id": None}, **writer))
        for _ in range(count):
            self.nl += 1
            self.pos = (sum(len(line) + 1 for line in self.lines[:self.nl]) if self.lines
                        else 2 * self.nl)
        self.pos += bytes_

    def enter(self, kind, cls, this, signature=None, src=None, fn="main", line=10, seen=(),
              region="stack"):
        details = {"t": "enter", "kind": kind, "cls": cls,
                   "signature": signature or "%s::%s()" % (cls, cls), "implicit": False,
                   "this": this, "src": src, "region": region,
                   "frames": [{"fn": fn, "file": "main.cpp", "line": line, "implicit": False}],
                   "seen": list(seen)}
        if kind == "call":
            if signature == "main()":
                details["frames"] = []  # nothing calls main
            seq = len(self.records) + 1000 * (len(self.open) + 1)  # an id of its own
            if seen:  # what the function's frame sees, as a write would show it
                self.add({"t": "write", "call": None, "signature": None,
                          "frames": details["frames"], "seen": list(seen)})
        else:
            seq = self.add(details)
        self.open.append((seq, details))
        return seq

    def exit(self, seq):
        entry = next(entry for entry in self.open if entry[0] == seq)
        self.open.remove(entry)
        if entry[1]["kind"] != "call":
            self.add({"t": "exit", "of": seq})

    def call(self, kind, cls, this, writes=0, bytes_=0, **details):
        """A call that writes whole lines, or the first bytes_ of one."""
        seq = self.enter(kind, cls, this, **details)
        if writes or bytes_:
            self.write(writes, bytes_)
        self.exit(seq)
        return seq

    def log(self):
        return {"status": "ok", "classes": self.classes, "records": self.records, "nl": self.nl,
                "pos": self.pos}


def rules_of(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as out:
        out.write(text)
    try:
        return model.read_rules(out.name)
    finally:
        os.remove(out.name)


COMPLEX = {"Complex": {"file": "include/Complex.h", "line": 9, "size": 16, "fields": []}}
COMPLEX_RULES = ("construit => construct Complex\n"
                 "detruit => destroy Complex\n")


def local(name, address, cls="Complex", arg=False, frame=0):
    return {"f": frame, "path": name, "addr": address, "type": cls, "arg": arg, "via": "value"}


class TruthTest(unittest.TestCase):
    """Check 1: each line, piece by piece, from the calls its rule names."""

    RULES = (COMPLEX_RULES + "nom: * => call Complex::nom + call main on c\n"
             "Fin => call main\n")
    LINES = ["construit", "nom: c", "Fin", "detruit"]

    def problems(self, scenario):
        run = Run(COMPLEX, self.LINES)
        main = run.enter("call", None, None, signature="main()")
        scenario(run)
        run.exit(main)
        rules = rules_of(self.RULES)
        observed = model.build(run.log(), rules, self.LINES)
        return observed.lifetime_problems + model.check_truth(observed, rules, self.LINES)

    def test_cases(self):
        def construct(run, writes=1, this=0x100):
            run.call("construct", "Complex", this, writes=writes, seen=[local("c", 0x100)],
                     signature="Complex::Complex(double)")

        def label(run, this=0x100):
            run.call("call", "Complex", this, signature="Complex::nom()", bytes_=5)

        def middle(run, name_by=label):
            name_by(run)
            run.write(2)  # main ends the line, and writes the next one

        def destroy(run, writes=1):
            run.call("destroy", "Complex", 0x100, writes=writes, signature="Complex::~Complex()")

        def truthful(run):
            construct(run)
            middle(run)
            destroy(run)

        def destructor_line_by_main(run):
            construct(run)
            middle(run)
            run.write(1)
            destroy(run, writes=0)

        def two_lines_by_the_constructor(run):
            construct(run, writes=0)
            run.call("construct", "Complex", 0x100, writes=1, signature="Complex::Complex(double)")
            middle(run)
            destroy(run)

        def label_by_main(run):
            construct(run)
            run.write(2)
            destroy(run)

        def label_on_no_object(run):
            construct(run)
            middle(run, name_by=lambda run: label(run, this=0x500))
            destroy(run)

        def made_elsewhere(run):
            run.call("construct", "Complex", 0x300, writes=1, seen=[local("d", 0x300)],
                     signature="Complex::Complex(double)")
            middle(run, name_by=lambda run: label(run, this=0x300))
            run.call("destroy", "Complex", 0x300, writes=1, signature="Complex::~Complex()")

        cases = [
            (truthful, []),
            (destructor_line_by_main, [
                r'line 4 "detruit" should come from destroy Complex '
                r"\(\S+:2\), but main\(\) \(main.cpp:10\) wrote it",
                r"destroy ~Complex\(\) \(called in main, main.cpp:10\) wrote 0 of its trace "
                r"lines, not 1 "
                r'\(\S+:2 expects "detruit"\)']),
            (two_lines_by_the_constructor, [
                r"construct Complex\(double\) builds a Complex where the one made at line 1",
                r"Complex #1, made at line 1 \(main, main.cpp:10\), is never destroyed",
                r"construct Complex\(double\) \(called in main, main.cpp:10\) wrote 0 of its "
                r"trace lines, not 1"]),
            (label_by_main, [
                r'line 2 "nom: c" should come from Complex::nom \+ main \(\S+:3\), but '
                r"main\(\) \(main.cpp:10\) wrote it"]),
            (label_on_no_object, [r"line 2: Complex::nom\(\) \(main.cpp:10, called in main, "
                                  r"main.cpp:10\) runs on no live Complex",
                                  r"line 2 .* on no variable wrote it"]),
            (made_elsewhere, [r'line 2 "nom: c" should come from main on `c` \(\S+:3\), '
                              r"but Complex::nom\(\) \(.*\) \+ main\(\) \(main.cpp:10\) on `d` "
                              r"wrote it"]),
        ]
        for scenario, expected in cases:
            with self.subTest(scenario.__name__):
                problems = self.problems(scenario)
                self.assertEqual(len(problems), len(expected), problems)
                for pattern in expected:
                    self.assertTrue(any(re.search(pattern, p) for p in problems),
                                    (pattern, problems))

    def test_a_line_with_no_rule_fails(self):
        run = Run(COMPLEX, ["Bonjour"])
        run.enter("call", None, None, signature="main()")
        run.write(1)
        rules = rules_of(COMPLEX_RULES)
        observed = model.build(run.log(), rules, ["Bonjour"])
        self.assertEqual(model.check_truth(observed, rules, ["Bonjour"]),
                         ['line 1 "Bonjour": no rule says which call writes it '
                          "(main() (main.cpp:10) did)"])


class CarryOverTest(unittest.TestCase):
    """After a change of a trace text: the rule follows the text where the
    same call, on the same object, writes it, and is listed where it does
    not."""

    RULES = COMPLEX_RULES + "Fin => call main\n"
    BEFORE = ["construit", "Fin", "detruit"]

    def test_cases(self):
        rules = rules_of(self.RULES)
        old = tables.parse_table(tables.format_table(
            self.observed(self.BEFORE, "construct", rules), self.BEFORE, "demo", "run")).lines
        cases = [
            # (the lines now, who writes line 1, the rule's new text, what is listed)
            (["bati", "Fin", "detruit"], "construct", "bati", []),
            (["bati", "Fin", "detruit"], "main", None,
             [r'^\S+:1: maps "construit", which the program no longer writes, and line 1 is '
              r'now "bati", written by main\(\)']),
            (self.BEFORE, "construct", None, []),
        ]
        for now, writer, renamed, listed in cases:
            with self.subTest(now=now[0], writer=writer):
                renames, problems = model.carry_over(old, rules, self.observed(now, writer, rules),
                                                     now)
                self.assertEqual([(rule.text, text) for rule, text in renames.items()],
                                 [("construit", renamed)] if renamed else [])
                self.assertEqual(len(problems), len(listed), problems)
                for pattern, problem in zip(listed, problems):
                    self.assertRegex(problem, pattern)

    @staticmethod
    def observed(lines, writer, rules):
        run = Run(COMPLEX, lines)
        main = run.enter("call", None, None, signature="main()")
        if writer == "construct":
            run.call("construct", "Complex", 0x100, writes=1, seen=[local("c", 0x100)])
        else:
            run.write(1)
            run.call("construct", "Complex", 0x100, seen=[local("c", 0x100)])
        run.write(1)
        run.call("destroy", "Complex", 0x100, writes=1, signature="Complex::~Complex()")
        run.exit(main)
        return model.build(run.log(), rules, lines)


class LifetimeTest(unittest.TestCase):
    """Check 2: every object ends once, at its own address."""

    def problems(self, run, kept=""):
        rules = rules_of("kept %s\n" % kept if kept else "")
        return model.build(run.log(), rules, []).lifetime_problems

    def test_cases(self):
        def never_destroyed(run):
            run.call("construct", "Complex", 0x100, seen=[local("c", 0x100)])

        def destroyed_twice(run):
            never_destroyed(run)
            run.call("destroy", "Complex", 0x100)
            run.call("destroy", "Complex", 0x100)

        def destroyed_elsewhere(run):
            never_destroyed(run)
            run.call("destroy", "Complex", 0x108)

        def built_over_a_live_one(run):
            never_destroyed(run)
            run.call("construct", "Complex", 0x100)
            run.call("destroy", "Complex", 0x100)

        def heap_kept(run):
            run.call("construct", "Complex", 0x9000, region="heap")

        def stack_not_kept(run):
            run.call("construct", "Complex", 0x100)

        cases = [
            (never_destroyed, "", ["is never destroyed"]),
            (destroyed_twice, "", ["runs where no Complex lives"]),
            (destroyed_elsewhere, "", ["runs where no Complex lives", "is never destroyed"]),
            (built_over_a_live_one, "", ["where the one made at line 1 (main, main.cpp:10) "
                                         "still lives", "is never destroyed"]),
            (heap_kept, "Complex", []),
            (stack_not_kept, "Complex", ["is never destroyed"]),
        ]
        for scenario, kept, expected in cases:
            with self.subTest(scenario.__name__):
                run = Run(COMPLEX)
                scenario(run)
                problems = self.problems(run, kept)
                self.assertEqual(len(problems), len(expected), problems)
                for wanted, problem in zip(expected, problems):
                    self.assertIn(wanted, problem)


class NamingTest(unittest.TestCase):
    def test_names_as_a_reader_gives_them(self):
        classes = {
            "Nstring": {"file": "Nstring.h", "line": 1, "size": 16, "fields": []},
            "Personne": {"file": "Personne.h", "line": 1, "size": 32,
                         "fields": [{"name": "_nom", "offset": 8, "type": "Nstring",
                                     "base": False}]},
            "Complex": COMPLEX["Complex"],
        }
        run = Run(classes)
        person = run.enter("construct", "Personne", 0x100, seen=[local("p", 0x100, "Personne")])
        run.call("construct", "Nstring", 0x108, fn="Personne::Personne")
        run.exit(person)
        # A copy made by main for a by-value parameter, named from inside
        # the callee; the callee's local, returned by name into main.
        run.call("copy", "Complex", 0x300, src=0x400, seen=[local("c1", 0x400)])
        run.call("construct", "Complex", 0x500, fn="operator+",
                 seen=[local("c2", 0x300, arg=True), local("resultat", 0x500)])
        run.call("destroy", "Complex", 0x500)
        run.call("destroy", "Complex", 0x300)
        observed = model.build(run.log(), rules_of(""), [])
        names = [(obj.role, obj.name) for obj in observed.objects]
        self.assertEqual(names, [
            ("local", "`p`"),
            ("member", "member `_nom`"),
            ("parameter", "parameter `c2` of `operator+`"),
            ("result", "`resultat` of `operator+`, returned"),
        ])
        self.assertIs(observed.objects[1].holder, observed.objects[0])

    def test_names_of_the_other_ways_an_object_is_seen(self):
        holder = {"Complex": COMPLEX["Complex"],
                  "Paire": {"file": "Paire.h", "line": 1, "size": 32, "fields": []}}
        run = Run(holder)
        # f's local r is main's m: destroyed by f, then returned by name.
        for this, destroyer in ((0x100, "f"), (0x200, "main")):
            run.call("construct", "Complex", this, fn="f", seen=[local("r", this)])
            run.call("call", None, None, signature="g()", fn="main", seen=[local("m", this)])
            run.call("destroy", "Complex", this, fn=destroyer)
        run.call("construct", "Complex", 0x300, seen=[local("x", 0x300, arg=True)])
        run.call("construct", "Complex", 0x400)
        run.call("construct", "Complex", 0x500, region="heap")
        run.call("construct", "Complex", 0x600, fn="operator+")
        run.call("destroy", "Complex", 0x600)
        pair = run.enter("construct", "Paire", 0x700)
        run.call("construct", "Complex", 0x708, fn="Paire::Paire")
        run.exit(pair)
        observed = model.build(run.log(), rules_of(""), [])
        self.assertEqual([(obj.role, obj.name) for obj in observed.objects], [
            ("local", "`r` of `f`, which is `m` in `main`"),
            ("local", "`m`, built as `r` of `f`"),
            ("parameter", "parameter `x` of `main`"),
            ("temporary", "temporary"),
            ("heap", "heap object"),
            ("result", "result of `operator+`"),
            ("temporary", "temporary"),
            ("member", "part of Paire"),
        ])


class TableTest(unittest.TestCase):
    def test_the_picture_is_drawn_from_the_table_alone(self):
        lines = ["un", "deux", "trois", "quatre", "cinq"]
        run = Run(COMPLEX, lines)
        main = run.enter("call", None, None, signature="main()")
        run.call("construct", "Complex", 0x100, writes=1, seen=[local("c1", 0x100)])
        run.call("copy", "Complex", 0x200, src=0x100, writes=1, fn="operator<<")
        run.write(1)
        run.call("destroy", "Complex", 0x200, writes=1)
        run.call("destroy", "Complex", 0x100, writes=1)
        run.exit(main)
        observed = model.build(run.log(), rules_of(""), lines)
        text = tables.format_table(observed, lines, "complexclass", "sample")
        table = tables.parse_table(text)
        lives = [(o["id"], o["born"], o["ended"]) for o in table.objects]
        self.assertEqual(lives, [("#1", 0, 5), ("#2", 1, 4)])
        self.assertEqual([(c["first"], c["last"], c["depth"]) for c in table.calls],
                         [(0, 1, 0), (1, 2, 0), (3, 4, 0), (4, 5, 0)])
        self.assertEqual([(e["text"], e["writers"], e["objects"]) for e in table.lines], [
            ("un", ["construct Complex()"], ["#1"]), ("deux", ["copy Complex()"], ["#2"]),
            ("trois", ["main()"], [None]), ("quatre", ["destroy Complex()"], ["#2"]),
            ("cinq", ["destroy Complex()"], ["#1"])])
        svg = picture.render(table)
        ElementTree.fromstring(svg)  # well-formed, names escaped
        for wanted in (">1  c1: Complex<", ">2  result of operator&lt;&lt;: Complex<", ">trois<",
                       "copied from", "its copy wrote the line", 'width="880"'):
            self.assertIn(wanted, svg)
        self.assertNotIn("rotate(", svg)  # every head reads across
        self.assertNotIn("assigned from", svg)  # the legend holds only what is drawn
        self.assertEqual(picture.bar_colours(svg),
                         sorted({(0x3f, 0x72, 0xaf), (0xd1, 0x49, 0x5b)}))
        # Each life is solid from the end of its constructor to the start of
        # its destructor: #2's runs from line 2's end to line 4's start.
        bars = re.findall(r'<rect class="bar" data-object="#2" x="([\d.]+)" y="([\d.]+)" '
                          r'width="[\d.]+" height="([\d.]+)" rx="2" fill="#d1495b" '
                          r'fill-opacity="1"/>', svg)
        rows = {int(n): float(y) for y, n in re.findall(
            r'<text x="12" y="([\d.]+)"[^>]*>\s*(\d+)</text>', svg)}
        (x, top, height), = bars
        self.assertTrue(rows[2] < float(top) < rows[3] < float(top) + float(height) < rows[4])

    # a and b live side by side; c, made after b, is copied from a, or
    # assigned from it or to it: with the columns in the order the objects
    # began, the arrow would run over b's bar.
    ROUTED = """total lines 3

object  class  role       name  lines  made at  from  in
#1      T      local      `a`   1-3    m.cpp:1  -     -
#2      T      parameter  `b`   2-3    m.cpp:2  -     -
#3      T      temporary  `c`   3-3    m.cpp:3  -     -

lines  depth  call  object  from  called in
1-1    0      construct T()  #1  -  main, m.cpp:1
2-2    0      construct T()  #2  -  main, m.cpp:2
%s

line  written by  at        on  text
1     main()      m.cpp:1  -   "a"
2     main()      m.cpp:2  -   "b"
3     main()      m.cpp:3  -   "c"
"""

    def test_an_arrow_runs_over_no_object_that_a_gutter_avoids(self):
        made = "3-3  0  construct T()  #3  -  main, m.cpp:3\n"
        assign = "after 3  0  assign T::operator=(T const&)  %s  main, m.cpp:4"
        a, c = picture.COLOURS["local"], picture.COLOURS["temporary"]
        cases = [  # (name, the calls that make c, source's colour, object's)
            ("c copied from a", "3-3  0  copy T(T const&)  #3  #1  main, m.cpp:3", a, c),
            ("c assigned from a", made + assign % "#3  #1", a, c),
            ("a assigned from c", made + assign % "#1  #3", c, a),
        ]
        svg_ns = "{http://www.w3.org/2000/svg}"
        for name, calls, source, target in cases:
            with self.subTest(name):
                svg = ElementTree.fromstring(picture.render(
                    tables.parse_table(self.ROUTED % calls)))
                bars = {}  # fill -> [(left, right, top, bottom)], one colour per object
                for rect in svg.iter(svg_ns + "rect"):
                    if rect.get("class") == "bar":
                        x, y, w, h = (float(rect.get(k)) for k in ("x", "y", "width", "height"))
                        bars.setdefault(rect.get("fill"), []).append((x, x + w, y, y + h))
                arrows = [line for line in svg.iter(svg_ns + "line") if line.get("marker-end")
                          and float(line.get("y1")) > 0]  # the legend's are drawn at 0
                self.assertEqual(len(arrows), 1)
                x1, y1, x2, y2 = (float(arrows[0].get(k)) for k in ("x1", "y1", "x2", "y2"))
                self.assertEqual(y1, y2)
                # From an edge of the source's bar to an edge of the object's,
                # over no bar: neither b's nor theirs.
                for obj, end in ((source, x1), (target, x2)):
                    self.assertTrue(any(end in (left, right) and top <= y1 <= bottom
                                        for left, right, top, bottom in bars[obj]), obj)
                for obj, rects in bars.items():
                    for left, right, top, bottom in rects:
                        self.assertFalse(min(x1, x2) < right and left < max(x1, x2)
                                         and top <= y1 <= bottom, "over a bar of " + obj)


@unittest.skipUnless(Image, "needs Pillow (python3-pil)")
class ScreenshotTest(unittest.TestCase):
    def test_blank_and_drawn_screenshots(self):
        white = (255, 255, 255)
        blue = (0x3f, 0x72, 0xaf)

        def bar(x, y):
            return blue if 10 <= x < 50 and 10 <= y < 20 else white

        cases = [
            ("all white", lambda x, y: white, [blue], "blank"),
            ("one stray pixel", lambda x, y: blue if (x, y) == (3, 3) else white, [blue],
             "nearly blank"),
            ("a bar", bar, [blue], None),
            ("a bar of another colour", bar, [(0xe8, 0x87, 0x1e)], "no bar of colour #e8871e"),
        ]
        for label, pixel_at, colours, expected in cases:
            with self.subTest(label):
                image = Image.new("RGB", (60, 30))
                image.putdata([pixel_at(x, y) for y in range(30) for x in range(60)])
                reason = blank_reason(image, colours)
                if expected is None:
                    self.assertIsNone(reason)
                else:
                    self.assertIn(expected, reason or "")


if __name__ == "__main__":
    unittest.main()
