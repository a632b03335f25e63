#!/usr/bin/env python3
"""Observed lifetimes: GDB watches a debug build run, and the run is checked.

  lifetime.py check  TABLE INFO --gdb GDB --preload LIBRARY [--truth-only]
  lifetime.py accept TABLE INFO --gdb GDB --preload LIBRARY
  lifetime.py cases  INFO --gdb GDB --preload LIBRARY
  lifetime.py screenshot SVG PNG --chromium CHROMIUM

TABLE is <program>/tests/lifetime/NAME.table, beside its picture NAME.svg;
INFO is the build's JSON of the program (its folder, its executable, its
experiments' work folder: testsupport/experiments.py describes it).
GDB and CHROMIUM are the tools the build found, or "none"; LIBRARY is
the build's unbuffered.cpp, which GDB loads into the program.

What NAME watches, the first that applies:
  a transcript case  tests/transcripts/NAME.in, on the program itself;
                     the run must print NAME.out
  an experiment      experiments/NAME.patch or NAME.flags: the changed
                     program that the build made, on the experiment's input
                     (both as experiments.py decides), the change noted in the table
  nothing            the table is an orphan and fails, and so does a NAME.svg
                     without its NAME.table

check runs the program under GDB (gdb_observer.py) and checks that
  1. the trace tells the truth (model.check_truth, after kinds.txt);
  2. every object that begins also ends, once, at its own address;
  3. the observed table equals TABLE, and NAME.svg is its drawing.
--truth-only does 1 and 2 (a Clang build, whose argument order differs).
accept runs 1 and 2 and writes TABLE and NAME.svg. cases runs 1 and 2 on every
transcript case of the program that has no table of its own.
screenshot has headless Chromium draw SVG into PNG, read back with Pillow,
and fails on a blank one.

Exit status: 0 passed, 1 a check failed, or GDB or the observer failed
(its error named), 2 a usage or setup error, 77 GDB, Chromium or Pillow is
missing; 1 for that too when the environment variable LIFETIME_REQUIRED is
set.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import experiments  # noqa: E402  pylint: disable=wrong-import-position
import model  # noqa: E402  pylint: disable=wrong-import-position
import picture  # noqa: E402  pylint: disable=wrong-import-position
import table as tables  # noqa: E402  pylint: disable=wrong-import-position
import transcripts  # noqa: E402  pylint: disable=wrong-import-position
from output import as_text, comparable, read_text, short_diff, shown_path, write_text  # noqa: E402  pylint: disable=wrong-import-position

SKIP = 77
GDB_TIMEOUT = 120
MAX_PROBLEMS = 12
ACCEPT = "cmake --build --preset debug --target accept"


class Stop(Exception):
    """Ends the command with a one-line reason and an exit status."""

    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status
        self.reason = reason


class Watched:
    """What one table watches: the program, its input, the output it must
    print (None: any) and how it was changed (None: not at all)."""

    def __init__(self, info, name, table_path=None):
        self.folder = str(info["folder"])
        self.name = name
        self.table = table_path or os.path.join(self.folder, "tests", "lifetime", name + ".table")
        self.svg = os.path.splitext(self.table)[0] + ".svg"
        self.program = info["program"]
        self.kinds = os.path.join(self.folder, "tests", "lifetime", "kinds.txt")
        if table_path is not None and not os.path.exists(self.table):
            raise Stop(1, "%s has no %s.table: remove it, or give it its table"
                       % (shown_path(self.svg), self.name))
        case = os.path.join(self.folder, "tests", "transcripts", self.name)
        experiment = experiments.Experiment(self.folder, self.name)
        if os.path.exists(case + ".in"):
            self.executable, self.input = str(info["executable"]), case + ".in"
            self.expected, self.note = case + ".out", None
        elif self.name in experiments.Experiment.names(self.folder):
            result = experiments.built(info, self.name)
            if result is None or result["state"] != "built":
                raise Stop(1, "the experiment %s was not built: build the project first"
                           % self.name)
            self.executable = result["executable"]
            self.input = str(experiment.input())
            self.expected = None
            notes = []
            if experiment.file(".patch").exists():
                notes.append("changed by `experiments/%s.patch`" % self.name)
            if experiment.flags:
                notes.append("built with `%s`" % " ".join(experiment.flags))
            self.note = " and ".join(notes)
        else:
            raise Stop(1, "%s: no transcript case tests/transcripts/%s.in and no experiment "
                       "experiments/%s.patch or .flags of that name; remove it and its "
                       ".svg, or give it its case" % (shown_path(self.table), self.name,
                                                     self.name))
        # A changed copy keeps the sources it compiled beside its executable;
        # the objects it shares with the program name the program's folder.
        self.sources = [self.folder, os.path.dirname(self.executable)]


def run_observer(tools, runs):
    """Runs the program of the Watched runs (one program) under GDB, one run
    after the other; returns the log and the output of each."""
    gdb = tools.gdb
    if gdb == "none":
        raise Stop(SKIP, "GDB was not found when the build was configured (Debian package gdb)")
    watched = runs[0]
    with tempfile.TemporaryDirectory(prefix="lifetime-") as scratch:
        config = {"roots": watched.sources, "preload": os.path.abspath(tools.preload), "runs": [
            {"stdin": run.input, "stdout": os.path.join(scratch, "%d.out" % number),
             "log": os.path.join(scratch, "%d.json" % number)}
            for number, run in enumerate(runs)]}
        config_path = os.path.join(scratch, "config.json")
        with open(config_path, "w", encoding="utf-8") as out:
            json.dump(config, out)
        env = dict(os.environ, LIFETIME_OBSERVER_CONFIG=config_path)
        command = [gdb, "-batch", "-nx", "-iex", "set debuginfod enabled off",
                   "-x", os.path.join(HERE, "gdb_observer.py"), watched.executable]
        try:
            done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=GDB_TIMEOUT,
                                  check=False)
        except subprocess.TimeoutExpired as error:
            raise Stop(1, "GDB did not finish within %d s" % GDB_TIMEOUT) from error
        if not os.path.exists(config["runs"][0]["log"]):
            text = (done.stderr + done.stdout).strip()
            last = text.splitlines()[-1] if text else "no message"
            raise Stop(1, "GDB could not run the observer (gdb_observer.py): %s" % last)
        results = []
        for run in config["runs"]:
            if not os.path.exists(run["log"]):
                raise Stop(1, "GDB stopped before the run on %s" % run["stdin"])
            with open(run["log"], encoding="utf-8") as log_file:
                log = json.load(log_file)
            output = b""
            if os.path.exists(run["stdout"]):
                with open(run["stdout"], "rb") as out_file:
                    output = out_file.read()
            results.append((check_status(log, watched), output))
    return results


def check_status(log, watched):
    status = log.get("status")
    if status == "cannot-trace":
        raise Stop(1, "GDB cannot trace the program (ptrace refused?): %s" % log.get("detail"))
    if status == "observer-error":
        raise Stop(1, "the observer (gdb_observer.py) failed on %s: %s"
                   % (watched.executable, log.get("detail")))
    if status != "ok":
        raise Stop(1, "the program did not run to its end under GDB: %s" % log.get("detail"))
    return log


def observe(tools, watched, run=None):
    """The observed run of watched (run: its log and output, when GDB has
    already run it), its lines and what the checks find wrong."""
    kinds = model.read_kinds(watched.kinds)
    log, output = run or run_observer(tools, [watched])[0]
    problems = []
    if watched.expected:
        # Compared as the transcripts are: the NaN spellings count as one.
        if comparable(read_text(watched.expected)) != comparable(as_text(output)):
            problems.append("the run under GDB printed other lines than %s (after a change, "
                            "build again: ctest runs what was built last)" % watched.expected)
    lines = output.decode("utf-8", errors="replace").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    observed = model.build(log, kinds, lines)
    problems += model.check_truth(observed, kinds, lines) + observed.lifetime_problems
    # What went wrong on one line reads together, in the order of the lines.
    problems.sort(key=lambda p: int(re.match(r"line (\d+)", p).group(1))
                  if re.match(r"line \d+", p) else 0)
    return observed, lines, problems


def report(label, problems):
    for problem in problems[:MAX_PROBLEMS]:
        print("%s: %s" % (label, problem))
    if len(problems) > MAX_PROBLEMS:
        print("%s: ... and %d more" % (label, len(problems) - MAX_PROBLEMS))
    return 1 if problems else 0


def command_cases(args):
    """The checks that compare no table, on every case that has no table."""
    info = experiments.load_info(args.info)
    names = [os.path.basename(case) for case in transcripts.cases(info["folder"])]
    failed = 0
    # A table's case has a test of its own.
    watched = [Watched(info, name) for name in names]
    watched = [one for one in watched if not os.path.exists(one.table)]
    for one, run in zip(watched, run_observer(args, watched) if watched else []):
        _, _, problems = observe(args, one, run)
        failed |= report("%s %s" % (one.program, one.name), problems)
        if not problems:
            print("%s %s: the trace tells the truth and every object ends once"
                  % (one.program, one.name))
    return failed


def carry_over(watched, observed, lines):
    """Rewrites the rules of kinds.txt whose text a change of the program
    replaced, where the same call writes the new text; returns what the
    checks still find wrong, the rules it could not carry over first."""
    old = []
    if os.path.exists(watched.table):
        try:
            old = tables.parse_table(read_text(watched.table)).lines
        except tables.TableError:
            pass
    kinds = model.read_kinds(watched.kinds)
    renames, listed = model.carry_over(old, kinds, observed, lines)
    if renames:
        with open(watched.kinds, encoding="utf-8") as source:
            rows = source.read().split("\n")
        for rule, text in renames.items():
            number = int(rule.where.rsplit(":", 1)[1])
            rows[number - 1] = text + rows[number - 1][len(rule.text):]
            print("%s: the rule now maps \"%s\", which the same call writes instead of \"%s\""
                  % (rule.where, text, rule.text))
        write_text(watched.kinds, "\n".join(rows))
        kinds = model.read_kinds(watched.kinds)
    return listed + model.check_truth(observed, kinds, lines)


def command_check(args, accept=False):
    name = os.path.splitext(os.path.basename(args.table))[0]
    watched = Watched(experiments.load_info(args.info), name, args.table)
    observed, lines, problems = observe(args, watched)
    label = "%s %s" % (watched.program, watched.name)
    if accept and not observed.lifetime_problems:
        # What the program now does is accepted; a changed trace text is
        # carried over into kinds.txt where the same call still writes it.
        problems = carry_over(watched, observed, lines)
    if problems and (not accept or observed.lifetime_problems):
        return report(label, problems)
    if getattr(args, "truth_only", False):
        print("%s: the trace tells the truth and every object ends once" % label)
        return 0
    case = os.path.splitext(os.path.basename(watched.input))[0]
    text = tables.format_table(observed, lines, watched.program, case, watched.note)
    svg = picture.render_table(tables.parse_table(text))
    if accept:
        written = [path for path, new in ((watched.table, text), (watched.svg, svg))
                   if not os.path.exists(path) or read_text(path) != new]
        for path in written:
            write_text(path, text if path == watched.table else svg)
        print("%s: %s" % (label, "wrote " + " and ".join(written) if written
                          else "already matches"))
        return report(label, problems)
    failed = False
    committed = read_text(watched.table)
    if committed != text:
        print("%s differs from the observed run:" % shown_path(watched.table))
        print(short_diff(committed, text,
                         shown_path(watched.table), "observed"))
        failed = True
    if not os.path.exists(watched.svg):
        print("%s: no picture at %s (accept it: %s)" % (label, watched.svg, ACCEPT))
        failed = True
    elif read_text(watched.svg) != svg:
        print("%s: %s is not the drawing of the observed table (accept it: %s)"
              % (label, watched.svg, ACCEPT))
        failed = True
    if failed:
        return 1
    print("%s: the trace tells the truth, every object ends once, the table matches" % label)
    return 0


def command_screenshot(args):
    if args.chromium == "none":
        raise Stop(SKIP, "Chromium was not found when the build was configured "
                   "(Debian package chromium)")
    try:
        from PIL import Image  # pylint: disable=import-outside-toplevel
    except ImportError as error:
        raise Stop(SKIP, "Pillow is not installed (Debian package python3-pil)") from error
    svg_path = os.path.abspath(args.svg)
    if not os.path.exists(svg_path):
        raise Stop(1, "no picture at %s" % args.svg)
    svg = read_text(svg_path)
    width, height = picture.size_of(svg)
    png_path = os.path.abspath(args.png)
    os.makedirs(os.path.dirname(png_path), exist_ok=True)
    if os.path.exists(png_path):
        os.remove(png_path)
    with tempfile.TemporaryDirectory(prefix="lifetime-chromium-") as profile:
        command = [args.chromium, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile,
                   "--window-size=%d,%d" % (width, height), "--screenshot=" + png_path]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command.append("file://" + svg_path)
        try:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=60, check=False)
        except subprocess.TimeoutExpired as error:
            raise Stop(1, "Chromium did not finish within 60 s") from error
    if not os.path.exists(png_path):
        last = (done.stderr.strip().splitlines() or ["no message"])[-1]
        raise Stop(1, "Chromium wrote no screenshot: %s" % last)
    with Image.open(png_path) as image:
        problem = blank_reason(image, picture.bar_colours(svg))
        size = image.size
    if problem:
        print("%s: %s" % (args.png, problem))
        return 1
    print("%s: %dx%d, drawn" % (args.png, size[0], size[1]))
    return 0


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


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("check", "accept", "cases"):
        one = sub.add_parser(name)
        if name != "cases":
            one.add_argument("table", help="<program>/tests/lifetime/NAME.table")
        one.add_argument("info", help="the build's JSON of the program")
        one.add_argument("--gdb", required=True, help="GDB, or none")
        one.add_argument("--preload", required=True, help="the build's unbuffered library")
        if name == "check":
            one.add_argument("--truth-only", action="store_true")
    one = sub.add_parser("screenshot")
    one.add_argument("svg")
    one.add_argument("png")
    one.add_argument("--chromium", required=True, help="Chromium, or none")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        if args.command == "screenshot":
            return command_screenshot(args)
        if args.command == "cases":
            return command_cases(args)
        return command_check(args, accept=args.command == "accept")
    except Stop as stop:
        print("lifetime.py %s: %s" % (args.command, stop.reason))
        # Where the tools must be there (continuous integration), a missing
        # tool fails the test instead of skipping it.
        if stop.status == SKIP and os.environ.get("LIFETIME_REQUIRED"):
            return 1
        return stop.status
    except (model.KindsError, tables.TableError, OSError) as error:
        print("lifetime.py %s: %s" % (args.command, error))
        return 2


if __name__ == "__main__":
    sys.exit(main())
