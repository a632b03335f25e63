"""The lifetime tables of a program and the one accept, on a small program
of its own laid out as the project's are (built with g++, watched by GDB),
and what the command line says when a tool is missing.

The library GDB loads is the build's, named by the environment variable
LIFETIME_PRELOAD (the GDB tests are skipped without it, g++ or GDB).
"""

import contextlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import unittest.mock
from pathlib import Path

import check
import lifetime.tests
import lifetimes

PRELOAD = os.environ.get("LIFETIME_PRELOAD")

FILES = {
    "include/Piece.h": "struct Piece {\n    Piece();\n    ~Piece();\n};\n",
    "src/Piece.cpp": "#include \"Piece.h\"\n#include <iostream>\n"
                     "Piece::Piece() { std::cout << \"construite\" << std::endl; }\n"
                     "Piece::~Piece() { std::cout << \"detruite\" << std::endl; }\n",
    "main.cpp": "// The piece is construite first.\n#include <iostream>\n#include \"Piece.h\"\n"
                "int main() {\n    Piece p;\n    std::cout << \"milieu\" << std::endl;\n}\n",
    "tests/transcripts/run.in": "",
    "tests/transcripts/other.in": "",
    "tests/lifetime/writers.txt": "construite => construct Piece\ndetruite => destroy Piece\n"
                                  "milieu => call main\n",
    "tests/lifetime/run.table": "",  # a new table, which accept writes
    "README.md": "# piece\n\n<!-- output: run -->\n```text\n```\n\n<!-- lifetime: run -->\n\n",
}


def quietly(function, *args):
    said = io.StringIO()
    with contextlib.redirect_stdout(said):
        status = function(*args)
    return status, said.getvalue()


class MissingTools(unittest.TestCase):
    def test_a_missing_tool_skips_or_fails_where_it_is_required(self):
        info = Path(tempfile.mkdtemp()) / "info.json"
        self.addCleanup(shutil.rmtree, info.parent)
        (info.parent / "tests" / "transcripts").mkdir(parents=True)
        (info.parent / "tests" / "transcripts" / "run.in").write_text("")
        info.write_text(json.dumps({"folder": str(info.parent), "work": str(info.parent),
                                    "executable": "/nonexistent"}))
        for argv, message in [
                (["lifetime", str(info), "run", "--gdb", "none", "--preload", "x"],
                 "GDB was not found")]:
            for required, status in ((None, check.SKIP), ("1", 1)):
                with self.subTest(argv[0], required=required), \
                        unittest.mock.patch.dict(os.environ, {"LIFETIME_REQUIRED": required or ""}):
                    if required is None:
                        del os.environ["LIFETIME_REQUIRED"]
                    got, said = quietly(check.main, argv)
                    self.assertEqual(got, status, said)
                    self.assertIn(message, said)


@unittest.skipUnless(shutil.which("gdb") and shutil.which("g++") and PRELOAD,
                     "needs gdb, g++ and LIFETIME_PRELOAD")
class TablesAndAccept(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="lifetimes-"))
        self.addCleanup(shutil.rmtree, self.scratch)
        self.folder = self.scratch / "piece"
        for path, text in FILES.items():
            (self.folder / path).parent.mkdir(parents=True, exist_ok=True)
            (self.folder / path).write_text(text)
        self.build()
        self.info = {"program": "piece", "folder": self.folder, "work": self.scratch / "work",
                     "executable": str(self.scratch / "piece-program"), "compiler_id": "GNU"}
        self.tools = lifetimes.Tools(shutil.which("gdb"), PRELOAD)

    def build(self):
        subprocess.run(["g++", "-std=c++20", "-O0", "-g", "-I", str(self.folder / "include"),
                        "-o", str(self.scratch / "piece-program"), str(self.folder / "main.cpp"),
                        str(self.folder / "src" / "Piece.cpp")], check=True)

    def accept(self):
        return quietly(check.accept, [self.info], self.tools)

    def test_accept_then_check_then_a_changed_row(self):
        status, said = self.accept()
        self.assertEqual(status, 0, said)
        self.assertTrue(said.rstrip().endswith("nothing left to mend: run the tests (cmake "
                                               "--workflow --preset default, then debug and "
                                               "lifetime)."), said)
        self.assertEqual(lifetimes.check(self.info, "run", self.tools), [])
        self.assertEqual(lifetimes.check_cases(self.info, ["other"], self.tools), {"other": []})
        table = self.folder / "tests" / "lifetime" / "run.table"
        table.write_text(table.read_text().replace("`p`", "`q`"))
        problems = lifetimes.check(self.info, "run", self.tools)
        self.assertEqual(len(problems), 1, problems)
        self.assertRegex(problems[0], r"run.table differs from the observed run[^\n]*\n(.*\n)*"
                                      r"-#1 .*`q`.*\n\+#1 .*`p`")

    def test_a_rule_that_says_another_writer_fails_on_its_line(self):
        self.accept()
        rules = self.folder / "tests" / "lifetime" / "writers.txt"
        rules.write_text(rules.read_text().replace("milieu => call main",
                                                   "milieu => construct Piece"))
        problems = lifetimes.check_cases(self.info, ["other"], self.tools)["other"]
        self.assertTrue(any(p.startswith('line 2 "milieu" should come from construct Piece (')
                            and p.endswith("but main() (main.cpp:6) wrote it") for p in problems),
                        problems)

    def test_one_accept_carries_a_changed_text_over_and_names_every_place_left(self):
        self.accept()
        piece = self.folder / "src" / "Piece.cpp"
        piece.write_text(piece.read_text().replace('"construite"', '"batie"'))
        self.build()
        status, said = self.accept()
        self.assertEqual(status, 0, said)
        rules = (self.folder / "tests" / "lifetime" / "writers.txt").read_text()
        self.assertTrue(rules.startswith("batie => construct Piece\n"), rules)
        self.assertIn('"batie"', (self.folder / "tests" / "lifetime" / "run.table").read_text())
        self.assertIn("1  batie", (self.folder / "README.md").read_text())
        lines = said.rstrip().split("\n")
        self.assertTrue(lines[-2].endswith('main.cpp:1: quotes "construite", which the program '
                                           'now writes as "batie"'), said)
        self.assertRegex(lines[-1], r"^Accepted, \d+ files rewritten; 1 places left to mend by "
                                    r"hand, listed above: mend each, then run .* again\.$")


if __name__ == "__main__":
    lifetime.tests.run(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]))
