"""Tests of the lifetime checks (the lying versions are in test_lies.py)

  test_lifetime.py [PRELOAD]   PRELOAD: the build's unbuffered library

The model tests feed small hand-made observer logs; the end-to-end tests
build complexclass and small programs of their own with g++ and run them
under GDB (skipped without GDB, g++ or PRELOAD).
"""

import contextlib
import io
import os
import re
import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

try:
    from PIL import Image
except ImportError:
    Image = None

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
PRELOAD = sys.argv[1] if __name__ == "__main__" and len(sys.argv) > 1 else None
sys.path.insert(0, HERE)

import lifetime  # noqa: E402
import model  # noqa: E402
import picture  # noqa: E402
import table as tables  # noqa: E402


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


def kinds_of(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as out:
        out.write(text)
    try:
        return model.read_kinds(out.name)
    finally:
        os.remove(out.name)


COMPLEX = {"Complex": {"file": "include/Complex.h", "line": 9, "size": 16, "fields": []}}
COMPLEX_KINDS = ("Entree dans le constructeur => construct Complex\n"
                 "Entree dans le destructeur => destroy Complex\n")


def local(name, address, cls="Complex", arg=False, frame=0):
    return {"f": frame, "path": name, "addr": address, "type": cls, "arg": arg, "via": "value"}


class TruthTest(unittest.TestCase):
    """Check 1: each line, piece by piece, from the calls its rule names."""

    KINDS = (COMPLEX_KINDS + "Complex: * => call Complex::nom + call main on c\n"
             "Fin => call main\n")
    LINES = ["Entree dans le constructeur", "Complex: c", "Fin", "Entree dans le destructeur"]

    def problems(self, scenario):
        run = Run(COMPLEX, self.LINES)
        main = run.enter("call", None, None, signature="main()")
        scenario(run)
        run.exit(main)
        kinds = kinds_of(self.KINDS)
        observed = model.build(run.log(), kinds, self.LINES)
        return observed.lifetime_problems + model.check_truth(observed, kinds, self.LINES)

    def test_cases(self):
        def construct(run, writes=1, this=0x100):
            run.call("construct", "Complex", this, writes=writes, seen=[local("c", 0x100)],
                     signature="Complex::Complex(double)")

        def label(run, this=0x100):
            run.call("call", "Complex", this, signature="Complex::nom()", bytes_=9)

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
                r'line 4 "Entree dans le destructeur" should come from destroy Complex '
                r"\(\S+:2\), but main\(\) \(main.cpp:10\) wrote it",
                r"destroy ~Complex\(\) \(called in main, main.cpp:10\) wrote 0 of its trace "
                r"lines, not 1 "
                r'\(\S+:2 expects "Entree dans le destructeur"\)']),
            (two_lines_by_the_constructor, [
                r"construct Complex\(double\) builds a Complex where the one made at line 1",
                r"Complex #1, made at line 1 \(main, main.cpp:10\), is never destroyed",
                r"construct Complex\(double\) \(called in main, main.cpp:10\) wrote 0 of its "
                r"trace lines, not 1"]),
            (label_by_main, [
                r'line 2 "Complex: c" should come from Complex::nom \+ main \(\S+:3\), but '
                r"main\(\) \(main.cpp:10\) wrote it"]),
            (label_on_no_object, [r"line 2: Complex::nom\(\) \(main.cpp:10, called in main, "
                                  r"main.cpp:10\) runs on no live Complex",
                                  r"line 2 .* on no variable wrote it"]),
            (made_elsewhere, [r'line 2 "Complex: c" should come from main on `c` \(\S+:3\), '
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
        kinds = kinds_of(COMPLEX_KINDS)
        observed = model.build(run.log(), kinds, ["Bonjour"])
        self.assertEqual(model.check_truth(observed, kinds, ["Bonjour"]),
                         ['line 1 "Bonjour": no rule of kinds.txt says which call writes it '
                          "(main() (main.cpp:10) did)"])


class CarryOverTest(unittest.TestCase):
    """accept after a change of a trace text: the rule follows the text where
    the same call writes it, and is listed where it does not."""

    def test_cases(self):
        before = ["Entree dans le constructeur", "Fin", "Entree dans le destructeur"]
        cases = [
            # (the lines now, who writes line 1, the rule's text after,
            #  what is listed)
            (["Dans le constructeur", "Fin", "Entree dans le destructeur"], "construct",
             "Dans le constructeur", []),
            (["Dans le constructeur", "Fin", "Entree dans le destructeur"], "main",
             "Entree dans le constructeur",
             [r'line 1: \S+kinds.txt:1 maps "Entree dans le constructeur", which the program '
              r'no longer writes \(line 1 "Dans le constructeur" is now written by main\(\)']),
            (before, "construct", "Entree dans le constructeur", []),
        ]
        for now, writer, rule_text, listed in cases:
            with self.subTest(now=now[0], writer=writer):
                scratch = tempfile.mkdtemp(prefix="lifetime-carry-")
                self.addCleanup(shutil.rmtree, scratch)
                kinds_path = os.path.join(scratch, "kinds.txt")
                with open(kinds_path, "w", encoding="utf-8") as out:
                    out.write(COMPLEX_KINDS + "Fin => call main\n")
                old = self.table(before, "construct", kinds_path)
                with open(os.path.join(scratch, "run.table"), "w", encoding="utf-8") as out:
                    out.write(old)
                watched = type("Watched", (), {"table": os.path.join(scratch, "run.table"),
                                               "kinds": kinds_path})
                observed = self.observed(now, writer, kinds_path)
                problems = quietly_call(lifetime.carry_over, watched, observed, now)
                with open(kinds_path, encoding="utf-8") as source:
                    self.assertEqual(source.read().split("\n")[0],
                                     rule_text + " => construct Complex")
                if not listed:
                    self.assertEqual(problems, [])
                for pattern in listed:  # listed first, then what the checks find
                    self.assertRegex(problems[0], pattern)

    @staticmethod
    def observed(lines, writer, kinds_path):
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
        return model.build(run.log(), model.read_kinds(kinds_path), lines)

    def table(self, lines, writer, kinds_path):
        return tables.format_table(self.observed(lines, writer, kinds_path), lines,
                                   "complexclass", "run")


def quietly_call(function, *args):
    with contextlib.redirect_stdout(io.StringIO()):
        return function(*args)


class LifetimeTest(unittest.TestCase):
    """Check 2: every object ends once, at its own address."""

    def problems(self, run, kept=""):
        kinds = kinds_of("kept %s\n" % kept if kept else "")
        return model.build(run.log(), kinds, []).lifetime_problems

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
        observed = model.build(run.log(), kinds_of(""), [])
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
        observed = model.build(run.log(), kinds_of(""), [])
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
        observed = model.build(run.log(), kinds_of(""), lines)
        text = tables.format_table(observed, lines, "complexclass", "sample")
        table = tables.parse_table(text)
        lives = [(o["id"], o["born"], o["ended"], o["copied"]) for o in table.objects]
        self.assertEqual(lives, [("#1", 0, 5, None), ("#2", 1, 4, ("copy", "#1"))])
        self.assertEqual([(c["first"], c["last"], c["depth"]) for c in table.calls],
                         [(0, 1, 0), (1, 2, 0), (3, 4, 0), (4, 5, 0)])
        self.assertEqual([(e["text"], e["writers"], e["objects"]) for e in table.lines], [
            ("un", ["construct Complex()"], ["#1"]), ("deux", ["copy Complex()"], ["#2"]),
            ("trois", ["main()"], [None]), ("quatre", ["destroy Complex()"], ["#2"]),
            ("cinq", ["destroy Complex()"], ["#1"])])
        svg = picture.render_table(table)
        ElementTree.fromstring(svg)  # well-formed, names escaped
        for wanted in (">c1: Complex<", ">result of operator&lt;&lt;: Complex<", ">trois<",
                       "copied from", "its copy wrote the line"):
            self.assertIn(wanted, svg)
        self.assertNotIn("assigned from", svg)  # the legend holds only what is drawn
        self.assertEqual(picture.bar_colours(svg),
                         sorted({(0x3f, 0x72, 0xaf), (0xd1, 0x49, 0x5b)}))
        # Each life is solid from the end of its constructor to the start of
        # its destructor: #2's runs from line 2's end to line 4's start.
        bars = re.findall(r'<rect class="bar" x="([\d.]+)" y="([\d.]+)" width="[\d.]+" '
                          r'height="([\d.]+)" rx="2" fill="#d1495b" fill-opacity="1"/>', svg)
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

line  written by  on  text
1     main()      -   "a"
2     main()      -   "b"
3     main()      -   "c"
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
                svg = ElementTree.fromstring(picture.render_table(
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
                reason = lifetime.blank_reason(image, colours)
                if expected is None:
                    self.assertIsNone(reason)
                else:
                    self.assertIn(expected, reason or "")


def quietly(argv):
    output = io.StringIO()
    with contextlib.redirect_stdout(output):
        status = lifetime.main(argv)
    return status, output.getvalue()


def write_info(folder, path, executable="/nonexistent/program"):
    """The build's JSON of a program, as lifetime.py reads it."""
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"program": os.path.basename(folder), "folder": folder,
                   "executable": executable, "work": os.path.dirname(path),
                   "input": os.path.join(folder, "tests", "transcripts", "sample.in")}, out)
    return path


class FilesTest(unittest.TestCase):
    """What a table watches, decided before any tool runs; missing tools."""

    def test_orphans_and_missing_tools(self):
        scratch = tempfile.mkdtemp(prefix="lifetime-files-")
        self.addCleanup(shutil.rmtree, scratch)
        info = write_info(os.path.join(REPO, "complexclass"), os.path.join(scratch, "info.json"))
        for name in ("orphan.table", "lonely.svg", "sample.table", "x.svg"):
            with open(os.path.join(scratch, name), "w", encoding="utf-8") as out:
                out.write("")
        table = os.path.join(scratch, "sample.table")
        cases = [
            # (argv, status, status where the tools are required, message)
            (["check", os.path.join(scratch, "orphan.table"), info, "--gdb", "none", "--preload", "none"], 1, 1,
             "orphan.table: no transcript case tests/transcripts/orphan.in and no experiment"),
            (["check", os.path.join(scratch, "lonely.table"), info, "--gdb", "none", "--preload", "none"], 1, 1,
             "lonely.svg has no lonely.table"),
            (["check", table, info, "--gdb", "none", "--preload", "none"], lifetime.SKIP, 1, "GDB was not found"),
            (["accept", table, info, "--gdb", "none", "--preload", "none"], lifetime.SKIP, 1, "GDB was not found"),
            (["screenshot", os.path.join(scratch, "x.svg"), os.path.join(scratch, "x.png"),
              "--chromium", "none"], lifetime.SKIP, 1, "Chromium was not found"),
        ]
        for argv, status, required_status, message in cases:
            for required, expected in ((None, status), ("1", required_status)):
                with self.subTest(argv[1], required=required):
                    saved = os.environ.get("LIFETIME_REQUIRED")
                    set_variable("LIFETIME_REQUIRED", required)
                    try:
                        got, output = quietly(argv)
                    finally:
                        set_variable("LIFETIME_REQUIRED", saved)
                    self.assertEqual(got, expected, output)
                    self.assertIn(message, output)


def set_variable(name, value):
    """Sets an environment variable, or removes it for None."""
    if value is None:
        os.environ.pop(name, None)
    else:
        os.environ[name] = value


def fake_copies(header, source):
    """complexclass with operands taken by const reference: the operators
    print the two copy lines and operator= two destructor lines themselves,
    so the output stays the same byte for byte."""
    by_value = re.compile(r"Complex operator([-+*/])\(Complex c1, Complex c2\)")
    header = by_value.sub(r"Complex operator\1(const Complex& c1, const Complex& c2)", header)
    copy_line = '    std::cout << "Entree dans le constructeur de copie" << std::endl;\n'
    source = by_value.sub(r"Complex operator\1(const Complex& c1, const Complex& c2)", source)
    source = re.sub(r"(Complex operator[-+*/]\(const Complex& c1, const Complex& c2\) \{\n)",
                    lambda m: m.group(1) + copy_line * 2, source)
    dtor_line = '    std::cout << "Entree dans le destructeur" << std::endl;\n'
    source = re.sub(r"(Complex& Complex::operator=\(const Complex& c\) \{\n)",
                    lambda m: m.group(1) + dtor_line * 2, source)
    return header, source


@unittest.skipUnless(shutil.which("gdb") and shutil.which("g++") and PRELOAD,
                     "needs gdb, g++ and the build's unbuffered library as argument")
class EndToEndTest(unittest.TestCase):
    """complexclass built with g++ -O0 -g and run under GDB."""

    program = os.path.join(REPO, "complexclass")
    case = os.path.join(program, "tests", "transcripts", "sample.in")
    kinds = os.path.join(program, "tests", "lifetime", "kinds.txt")

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="lifetime-test-")
        cls.exe = cls.build(cls.program, "complexclass")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    @classmethod
    def build(cls, folder, name):
        exe = os.path.join(cls.scratch, name)
        sources = [os.path.join(folder, "main.cpp")] + [
            os.path.join(folder, "src", f) for f in sorted(os.listdir(os.path.join(folder, "src")))]
        subprocess.run(["g++", "-std=c++20", "-O0", "-g", "-I", os.path.join(folder, "include"),
                        "-o", exe] + sources, check=True)
        return exe

    def run_check(self, exe, table, *extra, folder=None, command="check"):
        info = write_info(folder or self.program, os.path.join(self.scratch, "info.json"), exe)
        return quietly([command, table, info, "--gdb", shutil.which("gdb"), "--preload", PRELOAD]
                       + list(extra))

    def test_every_case_without_a_table_is_checked(self):
        folder = os.path.join(self.scratch, "cases", "complexclass")
        shutil.copytree(self.program, folder, ignore=shutil.ignore_patterns("*.table", "*.svg"))
        cases = os.path.join(folder, "tests", "transcripts")
        for name in os.listdir(cases):
            if not name.startswith(("first_not_a_number.", "negative_parts.")):
                os.remove(os.path.join(cases, name))
        info = write_info(folder, os.path.join(folder, "info.json"),
                          self.build(folder, "complexclass-cases"))
        argv = ["cases", info, "--gdb", shutil.which("gdb"), "--preload", PRELOAD]
        status, output = quietly(argv)
        self.assertEqual(status, 0, output)
        self.assertIn("complexclass negative_parts: the trace tells the truth", output)
        kinds = os.path.join(folder, "tests", "lifetime", "kinds.txt")
        with open(kinds, encoding="utf-8") as source:
            text = source.read()
        with open(kinds, "w", encoding="utf-8") as out:
            out.write(text.replace("Complex: * => call operator<<", "Complex: * => call main"))
        status, output = quietly(argv)
        self.assertEqual(status, 1, output)
        self.assertRegex(output, r'complexclass negative_parts: line 3 "Complex: -1.5 \+ -2 i" '
                         r"should come from main \(\S+kinds.txt:\d+\), but operator<<")

    # Small programs whose calls return in ways the programs above do not,
    # each of whose lines must be credited to the call that wrote it.
    SMALL = {
        # Each node prints the rest of the chain, then itself: the nested
        # calls of afficher return to one address, each into its own
        # caller's frame.
        "nested calls of one function": {
            "include/Noeud.h": "struct Noeud {\n    Noeud(char nom, const Noeud* suivant);\n"
                               "    ~Noeud();\n    void afficher() const;\n    char _nom;\n"
                               "    const Noeud* _suivant;\n};\n",
            "src/Noeud.cpp": "#include \"Noeud.h\"\n#include <iostream>\n"
                             "Noeud::Noeud(char nom, const Noeud* suivant) : _nom(nom), "
                             "_suivant(suivant) {}\nNoeud::~Noeud() {}\n"
                             "void Noeud::afficher() const {\n    if (_suivant) {\n"
                             "        _suivant->afficher();\n    }\n"
                             "    std::cout << \"Noeud \" << _nom << std::endl;\n}\n",
            "main.cpp": "#include \"Noeud.h\"\nint main() {\n    Noeud c('c', nullptr);\n"
                        "    Noeud b('b', &c);\n    Noeud a('a', &b);\n    a.afficher();\n}\n",
            "tests/transcripts/run.out": "Noeud c\nNoeud b\nNoeud a\n",
            "tests/lifetime/kinds.txt": "Noeud * => call Noeud::afficher on c, b, a\n",
        },
        # The first call of lancer throws through appeler into main's
        # handler, which writes a line; the next calls from the same places
        # return as usual.
        "calls that an exception unwinds": {
            "include/Garde.h": "struct Garde {\n    Garde();\n    ~Garde();\n};\n",
            "src/Garde.cpp": "#include \"Garde.h\"\n#include <iostream>\n"
                             "Garde::Garde() { std::cout << \"Garde()\" << std::endl; }\n"
                             "Garde::~Garde() { std::cout << \"~Garde()\" << std::endl; }\n",
            "main.cpp": "#include \"Garde.h\"\n#include <iostream>\n"
                        "void lancer(int i) {\n    Garde garde;\n    if (i == 0) {\n"
                        "        throw i;\n    }\n"
                        "    std::cout << \"lancer \" << i << std::endl;\n}\n"
                        "void appeler(int i) { lancer(i); }\n"
                        "int main() {\n    for (int i = 0; i < 3; ++i) {\n        try {\n"
                        "            appeler(i);\n"
                        "            std::cout << \"fin \" << i << std::endl;\n"
                        "        } catch (int) {\n"
                        "            std::cout << \"attrape\" << std::endl;\n        }\n    }\n}\n",
            "tests/transcripts/run.out": "Garde()\n~Garde()\nattrape\nGarde()\nlancer 1\n"
                                         "~Garde()\nfin 1\nGarde()\nlancer 2\n~Garde()\nfin 2\n",
            "tests/lifetime/kinds.txt": "Garde() => construct Garde\n~Garde() => destroy Garde\n"
                                        "lancer * => call lancer\nattrape => call main\n"
                                        "fin * => call main\n",
        },
        # An assignment that never returns: it jumps back into main, which
        # writes the next line. The line is main's (and the assignment's
        # row of the table ends where it jumped: see the test below).
        "an assignment that a longjmp ends": {
            "include/Garde.h": "struct Garde {\n    Garde();\n    ~Garde();\n"
                               "    Garde& operator=(const Garde&);\n};\n",
            "src/Garde.cpp": "#include \"Garde.h\"\n#include <csetjmp>\n#include <iostream>\n"
                             "extern std::jmp_buf retour;\n"
                             "Garde::Garde() { std::cout << \"Garde()\" << std::endl; }\n"
                             "Garde::~Garde() { std::cout << \"~Garde()\" << std::endl; }\n"
                             "Garde& Garde::operator=(const Garde&) {\n"
                             "    std::cout << \"=\" << std::endl;\n    std::longjmp(retour, 1);\n}\n",
            "main.cpp": "#include \"Garde.h\"\n#include <csetjmp>\n#include <iostream>\n"
                        "std::jmp_buf retour;\nint main() {\n    Garde a;\n    Garde b;\n"
                        "    if (setjmp(retour) == 0) {\n        a = b;\n    }\n"
                        "    std::cout << \"apres\" << std::endl;\n}\n",
            "tests/transcripts/run.out": "Garde()\nGarde()\n=\napres\n~Garde()\n~Garde()\n",
            "tests/lifetime/kinds.txt": "Garde() => construct Garde\n~Garde() => destroy Garde\n"
                                        "= => assign Garde\napres => call main\n",
        },
    }

    def check_small(self, name, files, *extra, command="check"):
        """Writes the small program files, builds it and checks its run."""
        folder = os.path.join(self.scratch, name.replace(" ", "_"))
        files = dict(files, **{"tests/transcripts/run.in": "", "tests/lifetime/run.table": ""})
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
            with open(os.path.join(folder, path), "w", encoding="utf-8") as out:
                out.write(text)
        exe = self.build(folder, name.replace(" ", "_") + "-program")
        return self.run_check(exe, os.path.join(folder, "tests", "lifetime", "run.table"),
                              *extra, folder=folder, command=command)

    def test_each_line_of_a_small_program_is_credited_to_its_call(self):
        for name, files in self.SMALL.items():
            with self.subTest(name):
                status, output = self.check_small(name, files, "--truth-only")
                self.assertEqual(status, 0, output)
                self.assertIn("the trace tells the truth", output)

    def test_a_call_ends_when_its_frame_leaves_the_stack(self):
        name = "an assignment that a longjmp ends"
        status, output = self.check_small(name, self.SMALL[name], command="accept")
        self.assertEqual(status, 0, output)
        table = os.path.join(self.scratch, name.replace(" ", "_"), "tests", "lifetime", "run.table")
        with open(table, encoding="utf-8") as source:
            calls = tables.parse_table(source.read()).calls
        # It ran while line 3 was written, and the destructions after it
        # are not inside it.
        self.assertEqual([(c["kind"], c["first"], c["last"], c["depth"]) for c in calls], [
            ("construct", 0, 1, 0), ("construct", 1, 2, 0), ("assign", 2, 3, 0),
            ("destroy", 4, 5, 0), ("destroy", 5, 6, 0)])

    def test_a_class_the_observer_cannot_lay_out_fails_the_test(self):
        # A virtual base is placed at run time: its parts cannot be named
        # from the class's layout. The test fails, and says why.
        files = {
            "include/Base.h": "struct Base {\n    Base();\n    virtual ~Base();\n};\n"
                              "struct Derivee : virtual Base {\n    Derivee();\n};\n",
            "src/Base.cpp": "#include \"Base.h\"\n#include <iostream>\n"
                            "Base::Base() { std::cout << \"Base\" << std::endl; }\n"
                            "Base::~Base() = default;\nDerivee::Derivee() = default;\n",
            "main.cpp": "#include \"Base.h\"\nint main() { Derivee d; }\n",
            "tests/transcripts/run.out": "Base\n",
            "tests/lifetime/kinds.txt": "Base => construct Base\n",
        }
        status, output = self.check_small("virtual base", files, "--truth-only")
        self.assertEqual(status, 1, output)
        self.assertRegex(output, r"the observer \(gdb_observer.py\) failed on \S+: cannot lay out "
                         r"class Derivee: its base Base has no fixed offset")

    def test_a_changed_row_fails_with_its_diff(self):
        table = os.path.join(self.scratch, "sample.table")
        with open(table, "w", encoding="utf-8") as out:
            out.write("")
        status, output = self.run_check(self.exe, table, command="accept")
        self.assertEqual(status, 0, output)
        self.assertEqual(self.run_check(self.exe, table)[0], 0)
        with open(table, encoding="utf-8") as source:
            text = source.read()
        changed = text.replace("parameter `c2` of `operator+`", "parameter `c1` of `operator+`", 1)
        self.assertNotEqual(changed, text)
        with open(table, "w", encoding="utf-8") as out:
            out.write(changed)
        status, output = self.run_check(self.exe, table)
        self.assertEqual(status, 1)
        self.assertIn("differs from the observed run", output)
        self.assertRegex(output, r"\n-#4 .*parameter `c1` of `operator\+`")
        self.assertRegex(output, r"\n\+#4 .*parameter `c2` of `operator\+`")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
