"""The transcript check and the dialogue driver, run through their command
lines on small fixture programs. Each row of a table is a program that
behaves in one way, the files it is checked against, and whether the check
must pass; a row that must fail names the fault of the tool it catches."""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
TRANSCRIPT_TOOL = HERE / "check.py"  # check.py transcript CASE -- PROGRAM
DIALOGUE_TOOL = HERE / "interactive.py"  # interactive.py [--expect-output OUT] DIALOGUE PROGRAM

# No memory checker in front of the fixtures: they are Python scripts.
ENVIRONMENT = {k: v for k, v in os.environ.items() if k != "TRANSCRIPT_LAUNCHER"}


def run_tool(command, cwd):
    """(passed, what the tool said) for one run of a tool."""
    done = subprocess.run(command, cwd=cwd, env=ENVIRONMENT, capture_output=True, text=True,
                          timeout=60, check=False)
    said = done.stdout + done.stderr
    return done.returncode == 0 and "FAILED" not in said, said


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())

    def tearDown(self):
        shutil.rmtree(self.dir)

    def program(self, name, source):
        """A command that runs the Python source as a program."""
        script = self.dir / f"{name}.py"
        script.write_text(source)
        return [sys.executable, str(script)]

    def check_all(self, rows):
        """Runs the (name, passes, command) rows, a few at a time, and checks
        each verdict."""
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            verdicts = list(pool.map(lambda row: run_tool(row[2], self.dir), rows))
        for (name, passes, _), (passed, said) in zip(rows, verdicts):
            with self.subTest(name):
                self.assertEqual(passed, passes, f"{name}: the tool said\n{said}")


def writer(out, err=b"", status=0):
    """A program that writes these bytes and ends with this status."""
    return ("import sys\n"
            f"sys.stdout.buffer.write({out!r})\n"
            f"sys.stderr.buffer.write({err!r})\n"
            f"sys.exit({status})\n")


class Transcript(Fixture):
    # name, (standard output, standard error, status), the case's files, passes
    CASES = [
        ("same output", (b"a b\n",), {".out": "a b\n"}, True),
        # The exit status.
        ("status not 0", (b"a b\n", b"", 3), {".out": "a b\n"}, False),
        ("status as in .status", (b"a b\n", b"", 3), {".out": "a b\n", ".status": "3\n"}, True),
        ("status 0 where .status says 3", (b"a b\n",), {".out": "a b\n", ".status": "3\n"},
         False),
        # The standard error, when NAME.err exists.
        ("error as in .err", (b"a b\n", b"non lu\n", 1),
         {".out": "a b\n", ".err": "non lu\n", ".status": "1\n"}, True),
        ("other error than .err", (b"a b\n", b"autre\n", 1),
         {".out": "a b\n", ".err": "non lu\n", ".status": "1\n"}, False),
        ("no error where .err has one", (b"a b\n", b"", 1),
         {".out": "a b\n", ".err": "non lu\n", ".status": "1\n"}, False),
        # Every blank counts.
        ("two blanks for one", (b"a  b\n",), {".out": "a b\n"}, False),
        ("a trailing blank", (b"a b \n",), {".out": "a b\n"}, False),
        ("a leading blank", (b" a b\n",), {".out": "a b\n"}, False),
        ("an empty line more", (b"a b\n\n",), {".out": "a b\n"}, False),
        ("no end-of-line", (b"a b",), {".out": "a b\n"}, False),
        # The NaN spellings of the runtimes count as one, and nothing else does.
        ("-nan for nan(ind)", (b"x = -nan\n",), {".out": "x = nan(ind)\n"}, True),
        ("nan for -nan(ind)", (b"x = nan\n",), {".out": "x = -nan(ind)\n"}, True),
        ("inf for nan", (b"x = inf\n",), {".out": "x = nan\n"}, False),
        # A Windows line end counts as one end-of-line, once.
        ("CRLF for LF", (b"a b\r\n",), {".out": "a b\n"}, True),
        ("a stray carriage return", (b"a b\r\r\n",), {".out": "a b\n"}, False),
    ]

    def test_cases(self):
        def command(number, behaviour, files):
            case = self.dir / str(number) / "case"
            case.parent.mkdir()
            case.with_suffix(".in").write_text("")
            for suffix, text in files.items():
                case.with_suffix(suffix).write_bytes(text.encode())
            program = self.program(f"writer{number}", writer(*behaviour))
            return [sys.executable, str(TRANSCRIPT_TOOL), "transcript", str(case), "--"] + program

        self.check_all([(name, passes, command(number, behaviour, files))
                        for number, (name, behaviour, files, passes) in enumerate(self.CASES)])


# Asks, then echoes the answer and ends. It waits a little before asking, and
# says "too early" and fails if an answer is already there: a driver that
# types an answer before its prompt has come fails the first row.
ASKS = """import select, sys, time
time.sleep(0.3)
if select.select([sys.stdin], [], [], 0)[0]:
    print("too early", flush=True)
    sys.exit(1)
print("Entrez un nombre:", flush=True)
print("lu " + sys.stdin.readline().strip(), flush=True)
print("fin", flush=True)
"""


class Dialogue(Fixture):
    # name, program, dialogue, whole output expected (or None), passes
    CASES = [
        ("answer after its prompt", ASKS, "< Entrez un nombre:\n> 42\n< lu 42\n< fin\n",
         "Entrez un nombre:\nlu 42\nfin\n", True),
        ("prompts in another order",
         "print('premier', flush=True)\nprint('second', flush=True)\n",
         "< second\n< premier\n", None, False),
        ("a whole output that differs", ASKS, "< Entrez un nombre:\n> 42\n< fin\n",
         "Entrez un nombre:\nlu 43\nfin\n", False),
        ("a status that is not 0", "print('fin', flush=True)\nraise SystemExit(2)\n",
         "< fin\n", None, False),
    ]

    def test_cases(self):
        def command(number, source, dialogue, output):
            folder = self.dir / str(number)
            folder.mkdir()
            (folder / "run.dialogue").write_text(dialogue)
            command = [sys.executable, str(DIALOGUE_TOOL)]
            if output is not None:
                (folder / "run.out").write_text(output)
                command += ["--expect-output", str(folder / "run.out")]
            return command + [str(folder / "run.dialogue")] + self.program(f"asks{number}", source)

        self.check_all([(name, passes, command(number, source, dialogue, output))
                        for number, (name, source, dialogue, output, passes)
                        in enumerate(self.CASES)])

if __name__ == "__main__":
    unittest.main()
