"""Tests of the lifetime checks: python3 -m unittest discover -s testsupport/lifetime

The model tests feed small hand-made observer logs; the end-to-end tests
build complexclass with g++ and run it under GDB (skipped without them).
"""

import contextlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import lifetime  # noqa: E402
import lifetime_model as model  # noqa: E402
import lifetime_png  # noqa: E402
import lifetime_svg  # noqa: E402


class Run:
    """An observer log written by hand: one program, frames in main."""

    def __init__(self, classes):
        self.classes = classes
        self.records = []
        self.nl = 0

    def write(self, count=1):
        self.nl += count

    def enter(self, kind, cls, this, signature=None, src=None, fn="main", line=10, seen=(),
              region="stack"):
        record = {"t": "enter", "seq": len(self.records), "kind": kind, "cls": cls,
                  "signature": signature or "%s::%s()" % (cls, cls), "artificial": False, "this": this,
                  "src": src, "nl": self.nl, "region": region,
                  "frames": [{"fn": fn, "file": "main.cpp", "line": line, "this": None}],
                  "seen": list(seen)}
        self.records.append(record)
        return record["seq"]

    def exit(self, seq):
        self.records.append({"t": "exit", "of": seq, "nl": self.nl})

    def call(self, kind, cls, this, writes=0, **details):
        seq = self.enter(kind, cls, this, **details)
        self.write(writes)
        self.exit(seq)
        return seq

    def log(self):
        return {"status": "ok", "classes": self.classes, "records": self.records, "nl": self.nl}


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
    """Check 1: a trace line must come from a call of its kind on its class."""

    def observe(self, run, lines, kinds_text=COMPLEX_KINDS):
        kinds = kinds_of(kinds_text)
        observed = model.build(run.log(), kinds, lines)
        return model.check_truth(observed, kinds, lines)

    def test_each_line_from_its_own_call_passes(self):
        run = Run(COMPLEX)
        run.call("construct", "Complex", 0x100, writes=1, seen=[local("c", 0x100)])
        run.call("destroy", "Complex", 0x100, writes=1)
        lines = ["Entree dans le constructeur", "Entree dans le destructeur"]
        self.assertEqual(self.observe(run, lines), [])

    def test_lines_from_the_wrong_place_fail(self):
        cases = [
            # (what the run does, the problem expected)
            ("printed outside any call", "outside", r'line 2 "Entree dans le destructeur" should '
             r"come from destroy of Complex, but no constructor"),
            ("printed by the constructor", "by constructor",
             r"line 2 .* should come from destroy of Complex, but construct Complex"),
            ("destructor prints nothing", "outside", r"destroy ~Complex\(\) \(main, main.cpp:10\) "
             r"wrote 0 of its trace lines"),
        ]
        for label, where, expected in cases:
            with self.subTest(label):
                run = Run(COMPLEX)
                if where == "by constructor":
                    run.call("construct", "Complex", 0x100, writes=2, seen=[local("c", 0x100)])
                    run.call("destroy", "Complex", 0x100, signature="Complex::~Complex()")
                else:
                    run.call("construct", "Complex", 0x100, writes=1, seen=[local("c", 0x100)])
                    run.write(1)
                    run.call("destroy", "Complex", 0x100, signature="Complex::~Complex()")
                problems = self.observe(run, ["Entree dans le constructeur",
                                              "Entree dans le destructeur"])
                self.assertTrue(any(re.search(expected, p) for p in problems), problems)

    def test_a_line_nested_calls_write_belongs_to_the_innermost(self):
        classes = {"B": {"file": "B.h", "line": 1, "size": 8, "fields": []},
                   "C": {"file": "C.h", "line": 1, "size": 8,
                         "fields": [{"name": "", "offset": 0, "type": "B", "base": True}]}}
        run = Run(classes)
        outer = run.enter("construct", "C", 0x200, seen=[local("c", 0x200, "C")])
        run.call("construct", "B", 0x200, writes=1)
        run.write(1)
        run.exit(outer)
        kinds = "B => construct B\nC => construct C\n"
        self.assertEqual(self.observe(run, ["B", "C"], kinds), [])
        run.records[1]["cls"] = "C"  # the base's line now comes from a second C
        self.assertTrue(self.observe(run, ["B", "C"], kinds))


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


class TableTest(unittest.TestCase):
    def test_the_picture_is_drawn_from_the_table_alone(self):
        run = Run(COMPLEX)
        run.call("construct", "Complex", 0x100, writes=1, seen=[local("c1", 0x100)])
        run.call("copy", "Complex", 0x200, src=0x100, writes=1, fn="operator<<")
        run.write(1)
        run.call("destroy", "Complex", 0x200, writes=1)
        run.call("destroy", "Complex", 0x100, writes=1)
        observed = model.build(run.log(), kinds_of(""), ["a"] * 5)
        text = model.format_table(observed, "complexclass", "sample")
        table = model.parse_table(text)
        lives = [(o["id"], o["born"], o["ended"], o["copied"]) for o in table.objects]
        self.assertEqual(lives, [("#1", 0, 5, None), ("#2", 1, 4, ("copy", "#1"))])
        self.assertEqual([c["wrote"] for c in table.calls], [[1], [2], [4], [5]])
        svg = lifetime_svg.render(table)
        ElementTree.fromstring(svg)  # well-formed, names escaped
        self.assertIn('<tspan>result of </tspan><tspan font-family="%s">operator&lt;&lt;'
                      "</tspan>" % lifetime_svg.MONO, svg)
        self.assertEqual(lifetime_svg.bar_colours(svg),
                         sorted({(0x3f, 0x72, 0xaf), (0xd1, 0x49, 0x5b)}))


def png(width, height, pixel_at):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel_at(x, y)) for x in range(width))
                   for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                              0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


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
                image = lifetime_png.decode(png(60, 30, pixel_at))
                reason = lifetime_png.blank_reason(image, colours)
                if expected is None:
                    self.assertIsNone(reason)
                else:
                    self.assertIn(expected, reason or "")


def quietly(argv):
    output = io.StringIO()
    with contextlib.redirect_stdout(output):
        status = lifetime.main(argv)
    return status, output.getvalue()


class MissingToolsTest(unittest.TestCase):
    def test_missing_gdb_and_chromium_give_the_skip_status(self):
        cases = [
            ("LIFETIME_GDB", ["check", "--program", "/bin/true", "--input", "/dev/null",
                              "--kinds", os.path.join(REPO, "complexclass", "tests", "lifetime",
                                                      "kinds.txt"), "--table", "/dev/null"],
             "GDB is not installed"),
            ("LIFETIME_CHROMIUM", ["screenshot", "x.svg", "x.png"], "Chromium is not installed"),
        ]
        # Where the tools are required (LIFETIME_REQUIRED), the same runs fail.
        for variable, argv, reason in cases:
            for required, expected in ((None, lifetime.SKIP), ("1", 1)):
                with self.subTest(variable, required=required):
                    changes = {variable: "/nonexistent/tool", "LIFETIME_REQUIRED": required}
                    saved = {name: os.environ.get(name) for name in changes}
                    try:
                        for name, value in changes.items():
                            set_variable(name, value)
                        status, output = quietly(argv)
                    finally:
                        for name, value in saved.items():
                            set_variable(name, value)
                    self.assertEqual(status, expected)
                    self.assertIn(reason, output)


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


@unittest.skipUnless(shutil.which("gdb") and shutil.which("g++"), "needs gdb and g++")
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

    def run_check(self, exe, table, *extra, root=None):
        argv = ["check", "--program", exe, "--input", self.case, "--kinds", self.kinds,
                "--table", table] + list(extra)
        if root:
            argv += ["--root", root]
        return quietly(argv)

    def test_a_changed_row_fails_with_its_diff(self):
        table = os.path.join(self.scratch, "sample.table")
        status, output = quietly(["accept", "--program", self.exe, "--input", self.case,
                                  "--kinds", self.kinds, "--table", table])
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

    def test_a_trace_line_printed_by_the_wrong_member_fails(self):
        folder = os.path.join(self.scratch, "fake", "complexclass")
        shutil.copytree(self.program, folder)
        with open(os.path.join(folder, "include", "Complex.h"), encoding="utf-8") as h, \
                open(os.path.join(folder, "src", "Complex.cpp"), encoding="utf-8") as cpp:
            header, source = fake_copies(h.read(), cpp.read())
        with open(os.path.join(folder, "include", "Complex.h"), "w", encoding="utf-8") as h, \
                open(os.path.join(folder, "src", "Complex.cpp"), "w", encoding="utf-8") as cpp:
            h.write(header)
            cpp.write(source)
        exe = self.build(folder, "complexclass-fake")
        with open(self.case, "rb") as stdin, \
                open(self.case[:-3] + ".out", "rb") as expected:
            printed = subprocess.run([exe], stdin=stdin, capture_output=True, check=True).stdout
            self.assertEqual(printed, expected.read(), "the fixture must print the same bytes")
        status, output = self.run_check(exe, "/dev/null", "--truth-only", root=folder)
        self.assertEqual(status, 1, output)
        for wanted in (r'line 9 "Entree dans le constructeur de copie" should come from copy of '
                       r"Complex, but no constructor",
                       r'line 13 "Entree dans le destructeur" should come from destroy of '
                       r"Complex, but assign Complex::operator="):
            self.assertRegex(output, wanted)


if __name__ == "__main__":
    unittest.main()
