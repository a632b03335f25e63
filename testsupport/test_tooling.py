"""Unit tests of the output tools: the failed write, the guide check, the
files left without a source, the quotes of a line the program no longer
writes, a learner's change found in the tree, a failing experiment, the
files whose bytes count and the tools' imports, on small fixtures. The
comparison of outputs is tested through the command line, in
test_commands.py."""

import ast
import json
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import check
import experiments
import guides
import output
import transcripts


@unittest.skipUnless(Path("/dev/full").exists(), "needs /dev/full")
class WriteError(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())
        (self.dir / "tests" / "transcripts").mkdir(parents=True)
        (self.dir / "tests" / "transcripts" / "case.in").write_text("")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_only_a_program_that_reports_every_failed_write_passes(self):
        case = self.dir
        reports = ("printf 'x\\n' || { echo 'not written' >&2; exit 1; }; "
                   "printf 'y\\n' || { echo 'not written' >&2; exit 1; }")
        self.assertEqual(transcripts.check_write_error(case, ["sh", "-c", reports]), 0)
        failing = {
            "silent": "printf 'x\\n' 2>/dev/null; exit 0",
            "crashes": "printf 'x\\n' || kill -SEGV $$",
            "another status": "printf 'x\\n' || { echo 'not written' >&2; exit 2; }",
            # Checks its first line only: /dev/full and a closed output fail
            # it, a file cut short before the last line does not.
            "checks before its last line": ("printf 'x\\n' || { echo 'not written' >&2; exit 1; }; "
                                            "printf 'y\\n' 2>/dev/null; exit 0"),
            # Says so on a file, but before its last line was even tried.
            "gives up early": ("printf 'x\\n' || { echo 'not written' >&2; exit 1; }; "
                               "[ -f /proc/self/fd/1 ] && { echo 'not written' >&2; exit 1; }; "
                               "printf 'y\\n' || { echo 'not written' >&2; exit 1; }"),
        }
        for name, script in failing.items():
            with self.subTest(name):
                self.assertEqual(transcripts.check_write_error(case, ["sh", "-c", script]),
                                 output.FAILED)


class Guide(unittest.TestCase):
    """A program folder with one transcript case and one experiment."""

    GUIDE = ("# demo\n\n<!-- output: run -->\n```text\n1  B\n2  A\n```\n\n"
             "<!-- patch: swap -->\n```diff\n--- a/demo/main.cpp\n+++ b/demo/main.cpp\n"
             "@@ -1 +1 @@\n-x\n+y\n```\n\n<!-- effect: swap -->\n```diff\n@@ -1,2 +1,2 @@\n"
             "-B\n+A\n A\n```\n")

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp()) / "demo"
        (self.folder / "tests" / "transcripts").mkdir(parents=True)
        (self.folder / "experiments").mkdir()
        (self.folder / "tests" / "transcripts" / "run.in").write_text("")
        (self.folder / "tests" / "transcripts" / "run.out").write_text("B\nA\n")
        (self.folder / "experiments" / "swap.patch").write_text(
            "# Swaps.\n\n--- a/demo/main.cpp\n+++ b/demo/main.cpp\n@@ -1 +1 @@\n-x\n+y\n")
        (self.folder / "experiments" / "swap.effect").write_text("@@ -1,2 +1,2 @@\n-B\n+A\n A\n")
        (self.folder / "README.md").write_text(self.GUIDE)

    def tearDown(self):
        shutil.rmtree(self.folder.parent)

    def problems_with(self, old, new):
        (self.folder / "README.md").write_text(self.GUIDE.replace(old, new, 1))
        return guides.render(self.folder)[1]

    def assert_rendered_finds(self, problem):
        """The guide's check finds no problem (None), or one holding problem."""
        problems = guides.render(self.folder)[1]
        if problem is None:
            self.assertEqual(problems, [])
        else:
            self.assertTrue(any(problem in p for p in problems), problems)

    def test_the_guide_as_rendered_passes(self):
        self.assertEqual(guides.render(self.folder)[1], [])

    def test_any_changed_line_of_a_block_fails_and_is_named(self):
        # An output line, a patch line, and the -, + and context lines of an effect.
        for old, new in [("1  B\n2  A\n```", "1  B\n2  Z\n```"), ("-x\n", "-z\n"), ("-B\n", "-Q\n"),
                         ("+A\n", "+Q\n"), (" A\n```", " Q\n```"), ("@@ -1,2", "@@ -1,3")]:
            with self.subTest(changed=old):
                problems = self.problems_with(old, new)
                self.assertEqual(len(problems), 1)
                self.assertIn("demo/README.md", problems[0])
                self.assertIn(new.split("\n")[0], problems[0])

    def test_the_prose_is_not_judged(self):
        self.assertEqual(self.problems_with("# demo", "# another title"), [])

    def test_an_experiment_not_shown_fails(self):
        problems = self.problems_with("<!-- effect: swap -->", "<!-- nothing -->")
        self.assertTrue(any(p.endswith("experiment swap: the guide does not show its effect")
                            for p in problems), problems)

    def test_a_mistyped_marker_fails(self):
        for typo in ("<!-- output: run  -->", "<!--output: run -->", "<!-- output: run-2 -->"):
            with self.subTest(typo=typo):
                problems = self.problems_with("<!-- output: run -->", typo)
                self.assertTrue(any("is not a marker" in p for p in problems), problems)

    def test_a_marker_without_its_block_fails(self):
        problems = self.problems_with("<!-- output: run -->\n```text", "<!-- output: run -->\ntext")
        self.assertTrue(any("no closed fenced block" in p for p in problems))

    def test_accept_writes_the_blocks_and_leaves_the_prose(self):
        (self.folder / "tests" / "transcripts" / "run.out").write_text("B\nC\n")
        written, _ = guides.render(self.folder, write=True)
        self.assertEqual(written, [str(self.folder / "README.md")])
        text = (self.folder / "README.md").read_text()
        self.assertIn("```text\n1  B\n2  C\n```", text)
        self.assertTrue(text.startswith("# demo\n"))
        self.assertEqual(guides.render(self.folder)[1], [])

    def test_the_object_a_table_names_is_the_one_gdb_saw(self):
        (self.folder / "tests" / "lifetime").mkdir()
        (self.folder / "tests" / "lifetime" / "run.table").write_text(
            "total lines 2\n\n"
            "object  class  role   name   lines  made at    from  in\n"
            "#1      X      local  `x`    1-2    main.cpp:1  -     -\n"
            "#2      Y      local  `y`    2-2    main.cpp:2  -     -\n\n"
            "line  written by  at  on  text\n1     construct X()  x.cpp:1  #1  \"B\"\n"
            "2     main()  main.cpp:2  -  \"A\"\n")
        table = "| Lines | Text | Object |\n|---|---|---|\n| 1 | B | `x` |\n| 2 | A | - |\n"
        for cells, problem in [("| 1 | B | `x` |", None), ("| 1 | B | `y` |", "written on `y`, but "
                                                             "GDB saw it written on `x`"),
                               ("| 2 | A | - |", None)]:
            with self.subTest(row=cells):
                (self.folder / "README.md").write_text(
                    self.GUIDE + "\n" + table.replace("| 1 | B | `x` |", cells))
                self.assert_rendered_finds(problem)

    def test_a_file_left_without_its_source_fails_and_is_named(self):
        for orphan in ("experiments/gone.effect", "experiments/gone.error",
                       "tests/transcripts/gone.out", "tests/transcripts/gone.status"):
            with self.subTest(orphan=orphan):
                (self.folder / orphan).write_text("x\n")
                problems = guides.render(self.folder)[1]
                (self.folder / orphan).unlink()
                self.assertTrue(any(orphan in p and "has no gone." in p for p in problems), problems)

    def test_what_the_prose_quotes_of_the_output_is_checked(self):
        table = "| Lines | Text | Why |\n|---|---|---|\n| 1 | B | first |\n| 2 | A | then |\n"
        guide = self.GUIDE + "\n" + table + '\nIt writes "A" 1 times.\n'
        (self.folder / "README.md").write_text(guide)
        self.assertEqual(guides.render(self.folder)[1], [])
        for old, new, problem in [
                ("| 2 | A |", "| 2 | Z |", 'line 2 of run is "Z", but it is "A"'),
                ("| 1 | B |", "| 1 to 2 | B |", 'line 2 of run is "B", but it is "A"'),
                ("| 1 | B |", "| 1, 2 | B / A |", None),
                ("| 1 | B |", "| 1 | … |", None),
                ('"A" 1 times', '"A" 2 times', 'writes "A" 2 times, but it writes it 1 times'),
                ('"A" 1 times', '"Q" 0 times', '"Q" is not a text that the program writes')]:
            with self.subTest(changed=new):
                (self.folder / "README.md").write_text(guide.replace(old, new))
                self.assert_rendered_finds(problem)

    def test_accept_lists_the_quotes_of_a_line_no_longer_written(self):
        # A folder of a name that no test of the tools holds (those that name
        # a program's folder are read too), so that only its own file is read.
        folder = Path(tempfile.mkdtemp(dir=self.folder.parent))
        (folder / "main.cpp").write_text('// prints "Une ligne"\n// and "Une ligne de plus"\n'
                                         '// and "Une autre ligne"\n')
        found = check.stale_quotes(folder, {"Une ligne": "Ligne", "Une autre ligne": None},
                                   {"Une ligne de plus", "Ligne"})
        shown = output.shown_path(folder / "main.cpp")
        self.assertEqual(found, [f'{shown}:1: quotes "Une ligne", which the program now writes '
                                 'as "Ligne"', f'{shown}:3: quotes "Une autre ligne", which the '
                                 "program no longer writes"])


@unittest.skipUnless(shutil.which("git"), "needs git")
class LearnerChange(unittest.TestCase):
    """A guide's patch that the learner applied to the sources by hand."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp()) / "demo"
        (self.folder / "experiments").mkdir(parents=True)
        (self.folder / "main.cpp").write_text("y\n")
        (self.folder / "experiments" / "swap.patch").write_text(
            "# Swaps.\n\n--- a/demo/main.cpp\n+++ b/demo/main.cpp\n@@ -1 +1 @@\n-x\n+y\n")

    def tearDown(self):
        shutil.rmtree(self.folder.parent)

    def test_is_named_with_how_to_undo_it(self):
        said = experiments.applied_in_tree(self.folder)
        self.assertEqual(len(said), 1)
        self.assertIn("swap.patch: it was applied by hand. Undo it with git checkout --", said[0])
        (self.folder / "main.cpp").write_text("x\n")
        self.assertEqual(experiments.applied_in_tree(self.folder), [])


class ExperimentFailure(unittest.TestCase):
    """An experiment whose changed program no longer has its recorded effect:
    two programs stand in for the unchanged and the changed one."""

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())
        folder = self.dir / "demo"
        (folder / "tests" / "transcripts").mkdir(parents=True)
        (folder / "experiments").mkdir()
        (folder / "README.md").write_text("<!-- output: run -->\n")
        (folder / "tests" / "transcripts" / "run.in").write_text("")
        (folder / "experiments" / "more.patch").write_text("# More.\n")
        (folder / "experiments" / "more.effect").write_text("@@ -1 +1,2 @@\n a\n+b\n")
        for name, text in (("unchanged", "a"), ("changed", "a\\nc")):
            (self.dir / name).write_text(f"#!/bin/sh\nprintf '{text}\\n'\n")
            (self.dir / name).chmod(0o755)
        (self.dir / "work" / "more").mkdir(parents=True)
        (self.dir / "work" / "more" / "result.json").write_text(json.dumps(
            {"state": "built", "said": "", "executable": str(self.dir / "changed")}))
        self.info = {"program": "demo", "folder": folder, "work": self.dir / "work",
                     "executable": str(self.dir / "unchanged"),
                     "compiler_id": "GNU"}

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_shows_one_diff_of_the_recorded_effect_and_the_new_one(self):
        failure = experiments.Outcome(self.info, "more").failure()
        self.assertIn("\n@@ line 3 @@\n-+b\n++c\n", failure)
        self.assertTrue(failure.endswith("If the sources changed on purpose, run the accept "
                                         "command; otherwise the change broke what this "
                                         "experiment shows: mend it."), failure)
        self.assertLessEqual(len(failure.split("\n")), 12, failure)

    def test_a_refusal_is_shown_as_the_compiler_says_it(self):
        work = self.dir / "work" / "more"
        (work / "result.json").write_text(json.dumps(
            {"state": "refused", "executable": "",
             "said": f"{work}/demo/main.cpp:3:1: error: no way\n"}))
        experiment = self.info["folder"] / "experiments" / "more"
        experiment.with_suffix(".error").write_text("GNU: no way\nClang: no way\n")
        outcome = experiments.Outcome(self.info, "more")
        self.assertEqual(outcome.message, "main.cpp:3:1: error: no way\n")
        self.assertIn("more.compiler is missing", outcome.failure())
        experiment.with_suffix(".compiler").write_text("main.cpp:3:1: error: no way\n")
        self.assertIsNone(experiments.Outcome(self.info, "more").failure())
        experiment.with_suffix(".compiler").write_text("main.cpp:2:1: error: no way\n")
        self.assertIn("is not the one that", experiments.Outcome(self.info, "more").failure())

    def test_a_refusal_must_say_every_fragment_for_its_compiler(self):
        work = self.dir / "work" / "more"
        (work / "result.json").write_text(json.dumps(
            {"state": "refused", "executable": "", "said": "main.cpp:3:1: error: no way\n"}))
        error = self.info["folder"] / "experiments" / "more.error"
        (self.info["folder"] / "experiments" / "more.compiler").write_text(
            "main.cpp:3:1: error: no way\n")
        # The fragments, and what the check says of them (None: it passes).
        for fragments, problem in [
                ("no way\n", None),
                ("GNU: no way\nClang: another way\n", None),
                ("GNU: no way\nGNU: another way\n", 'lacks "another way"'),
                ("no way\n\nanother way\n", 'lacks "another way"'),
                ("Clang: no way\n\n", "more.error has no line for GNU")]:
            with self.subTest(fragments=fragments):
                error.write_text(fragments)
                failure = experiments.Outcome(self.info, "more").failure()
                if problem is None:
                    self.assertIsNone(failure)
                else:
                    self.assertIn(problem, failure or "")


ROOT = Path(__file__).resolve().parent.parent


def editorconfig_keeps_blanks(path):
    """Whether the last section of .editorconfig that matches path (from the
    root) keeps trailing blanks: its globs are *, ** and {a,b}."""
    keeps = False
    section = None
    for line in (ROOT / ".editorconfig").read_text().splitlines():
        if line.startswith("["):
            glob = line.strip()[1:-1]
            if "/" not in glob:
                glob = "**/" + glob
            pattern = re.escape(glob).replace(r"\*\*", "\0").replace(r"\*", "[^/]*")
            pattern = pattern.replace("\0", ".*").replace(r"\{", "(").replace(r"\}", ")")
            pattern = re.sub(r"\(([^)]*)\)", lambda m: "(" + m.group(1).replace(",", "|") + ")",
                             pattern)
            section = re.fullmatch(pattern.replace(".*/", "(.*/)?", 1), path)
        elif section and line.replace(" ", "").startswith("trim_trailing_whitespace="):
            keeps = line.split("=")[1].strip() == "false"
    return keeps


@unittest.skipUnless(shutil.which("git") and (ROOT / ".git").exists(), "needs the git repository")
class BytesKept(unittest.TestCase):
    """Every expected or generated file, every experiment, dialogue and fuzz
    seed keeps its bytes: git does not convert it and editors do not trim
    it."""

    SUFFIXES = (".in", ".out", ".err", ".status", ".effect", ".error", ".stderr", ".patch",
                ".flags", ".table", ".svg", ".dialogue")

    def test_git_and_editors_keep_them(self):
        files = subprocess.run(["git", "ls-files"], cwd=ROOT, capture_output=True, text=True,
                               check=True).stdout.split()
        kept = [f for f in files if f.endswith(self.SUFFIXES) or "/seeds/" in f]
        self.assertIn("rotate90/experiments/half_turn.effect", kept)
        attributes = subprocess.run(["git", "check-attr", "text", "--"] + kept, cwd=ROOT,
                                    capture_output=True, text=True, check=True).stdout
        for line in attributes.splitlines():
            with self.subTest(file=line):
                self.assertTrue(line.endswith(": text: unset"), line)
        for name in kept:
            with self.subTest(file=name):
                self.assertTrue(editorconfig_keeps_blanks(name), f"{name}: .editorconfig trims it")


class Imports(unittest.TestCase):
    """The tools' modules depend on each other one way, and none edits
    sys.path: each module's imports of the others, read from its source."""

    def test_no_circle_and_no_path_edit(self):
        folder = Path(__file__).resolve().parent
        modules = {p.stem: p for p in folder.glob("*.py")}
        modules.update({f"lifetime.{p.stem}": p for p in (folder / "lifetime").glob("*.py")})
        modules["lifetime"] = folder / "lifetime" / "__init__.py"
        graph = {}
        for name, path in modules.items():
            source = path.read_text(encoding="utf-8")
            self.assertIsNone(re.search(r"sys\.path\.(insert|append|extend)|sys\.path\s*\+?=",
                                        source), path.name)
            imported = set()
            for node in ast.walk(ast.parse(source)):
                if isinstance(node, ast.Import):
                    imported |= {alias.name for alias in node.names}
                elif isinstance(node, ast.ImportFrom):
                    base = "lifetime." * bool(node.level) + (node.module or "")
                    imported |= {base.rstrip(".")} | {f"{base}.{a.name}".lstrip(".")
                                                      for a in node.names}
            graph[name] = {m for m in imported if m in modules and m != name}

        def visit(name, path):
            self.assertNotIn(name, path, " -> ".join(path + [name]))
            for other in graph[name]:
                visit(other, path + [name])
        for name in graph:
            visit(name, [])


if __name__ == "__main__":
    unittest.main()
