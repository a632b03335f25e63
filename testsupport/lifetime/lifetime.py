#!/usr/bin/env python3
"""Observed lifetimes: GDB watches a debug build run one transcript case.

  lifetime.py check  --program EXE --input CASE.in --kinds KINDS
                     --table TABLE [--svg SVG] [--truth-only]
  lifetime.py accept --program EXE --input CASE.in --kinds KINDS
                     --table TABLE [--svg SVG]
  lifetime.py svg    --table TABLE --svg SVG
  lifetime.py screenshot SVG PNG

check runs the program under GDB (observer.py) and checks that
  1. the trace tells the truth: every transcript line that KINDS maps to a
     kind of call on a class is written by such a call, and every such call
     writes exactly one of those lines;
  2. every object that begins also ends, once, at its own address, and no
     destructor runs where no object lives (KINDS names the classes whose
     heap objects are kept to the end by design);
  3. the observed table, objects named rather than addressed, equals TABLE
     (and SVG, when given, is the drawing of it).
--truth-only does 1 and 2 (a Clang build, whose argument order differs).
accept runs 1 and 2 and writes TABLE and SVG. svg redraws SVG from TABLE.
screenshot has headless Chromium draw SVG into PNG and fails on a blank one.

Exit status: 0 passed, 1 a check failed, 2 a usage or setup error, 77 GDB
(or Chromium, for screenshot) is missing or cannot run the program; 1 for
that too when the environment variable LIFETIME_REQUIRED is set.

KINDS, one rule a line ('#' starts a comment):
  TEXT => KIND CLASS [OVERLOAD]   a whole transcript line and the call that
                                  must write it; KIND is construct, copy,
                                  move, destroy, assign or move-assign
  kept CLASS...                   heap objects of these classes may still
                                  live when the program ends

The transcript line of a call is the one being written when the call
begins: one more than the newlines written so far. A line is written by
the innermost observed call running when its end of line is written.

How an object is named, first rule that applies:
  a part      its address range lies inside a live object's: "base part
              `Personne`" or "member `_nom`", from the holder's layout
  a variable  a local or parameter of the calling frame (compiler-generated
              frames skipped) at the object's address: `c1`, `resultat` of
              `operator+`; destroyed by its function's caller, it was
              returned by name: "`resultat` of `operator+`, returned"
  a parameter a temporary that a callee later sees as one of its parameters
  a result    made unnamed in a function and destroyed by its caller
  heap        the shortest path from the outermost frame's variables
              through pointers: `*c`, `*c->_op`, `*comp._opright`
  otherwise   "temporary"
"""

import argparse
import difflib
import json
import os
import shutil
import subprocess
import sys
import tempfile

import lifetime_model as model
import lifetime_png
import lifetime_svg

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
GDB_TIMEOUT = 120
MAX_PROBLEMS = 12


class Stop(Exception):
    """Ends the command with a one-line reason and an exit status."""

    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status
        self.reason = reason


def find_tool(env_name, names):
    configured = os.environ.get(env_name)
    if configured:
        found = shutil.which(configured)
        return found
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    return None


def run_observer(program, root, stdin_path):
    """Runs the program under GDB; returns the log and the program's output."""
    gdb = find_tool("LIFETIME_GDB", ["gdb"])
    if gdb is None:
        raise Stop(SKIP, "GDB is not installed (set LIFETIME_GDB or put gdb on PATH)")
    if not os.path.isfile(program):
        raise Stop(2, "no program at %s" % program)
    with tempfile.TemporaryDirectory(prefix="lifetime-") as scratch:
        config = {
            "root": root,
            "stdin": os.path.abspath(stdin_path),
            "stdout": os.path.join(scratch, "stdout"),
            "log": os.path.join(scratch, "log.json"),
        }
        config_path = os.path.join(scratch, "config.json")
        with open(config_path, "w", encoding="utf-8") as out:
            json.dump(config, out)
        env = dict(os.environ, LIFETIME_OBSERVER_CONFIG=config_path)
        command = [gdb, "-batch", "-nx", "-iex", "set debuginfod enabled off",
                   "-x", os.path.join(HERE, "observer.py"), os.path.abspath(program)]
        try:
            done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=GDB_TIMEOUT,
                                  check=False)
        except subprocess.TimeoutExpired as error:
            raise Stop(1, "GDB did not finish within %d s" % GDB_TIMEOUT) from error
        if not os.path.exists(config["log"]):
            text = (done.stderr + done.stdout).strip()
            if "Python scripting is not supported" in text:
                raise Stop(SKIP, "this GDB has no Python support")
            last = text.splitlines()[-1] if text else "no message"
            raise Stop(SKIP, "GDB could not run the observer: %s" % last)
        with open(config["log"], encoding="utf-8") as log_file:
            log = json.load(log_file)
        output = b""
        if os.path.exists(config["stdout"]):
            with open(config["stdout"], "rb") as out_file:
                output = out_file.read()
    status = log.get("status")
    if status == "cannot-trace":
        raise Stop(SKIP, "GDB cannot trace the program (ptrace refused?): %s" % log.get("detail"))
    if status == "no-classes":
        raise Stop(2, "%s: %s (a -O0 -g build is needed)" % (program, log.get("detail")))
    if status != "ok":
        raise Stop(1, "the program did not run to its end under GDB: %s" % log.get("detail"))
    return log, output


def program_root(args):
    if args.root:
        return os.path.realpath(args.root)
    # <program>/tests/lifetime/kinds.txt
    return os.path.realpath(os.path.join(os.path.dirname(args.kinds), "..", ".."))


def expected_output_path(args):
    if args.expected:
        return None if args.expected == "none" else args.expected
    base, _ = os.path.splitext(args.input)
    candidate = base + ".out"
    return candidate if os.path.exists(candidate) else None


def observe(args):
    root = program_root(args)
    kinds = model.read_kinds(args.kinds)
    log, output = run_observer(args.program, root, args.input)
    text = output.decode("utf-8", errors="replace")
    problems = []
    expected = expected_output_path(args)
    if expected:
        with open(expected, "rb") as expected_file:
            wanted = expected_file.read().replace(b"\r\n", b"\n")
        if wanted != output:
            problems.append("the run under GDB printed other lines than %s (after a change, "
                            "build again: ctest runs what was built last)" % expected)
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    observed = model.build(log, kinds, lines)
    problems += observed.lifetime_problems
    problems += model.check_truth(observed, kinds, lines)
    return observed, problems


def case_title(args):
    program = os.path.basename(program_root(args))
    case = os.path.splitext(os.path.basename(args.input))[0]
    return program, case


def show_diff(path, expected, actual):
    print("%s differs from the observed run:" % path)
    diff = difflib.unified_diff(
        expected.splitlines(), actual.splitlines(), "expected " + path, "observed", n=1,
        lineterm="")
    shown = list(diff)
    for line in shown[:40]:
        print(line)
    if len(shown) > 40:
        print("... (%d more diff lines)" % (len(shown) - 40))


def read_text(path):
    try:
        with open(path, encoding="utf-8", newline="") as source:
            return source.read().replace("\r\n", "\n")
    except FileNotFoundError:
        return None


def write_text(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


def command_check(args, accept=False):
    observed, problems = observe(args)
    program, case = case_title(args)
    label = "%s %s" % (program, case)
    if problems:
        for problem in problems[:MAX_PROBLEMS]:
            print("%s: %s" % (label, problem))
        if len(problems) > MAX_PROBLEMS:
            print("%s: ... and %d more" % (label, len(problems) - MAX_PROBLEMS))
        return 1
    if args.truth_only:
        print("%s: the trace tells the truth and every object ends once" % label)
        return 0
    table = model.format_table(observed, program, case, args.note)
    svg = lifetime_svg.render(model.parse_table(table))
    if accept:
        written = [path for path, text in ((args.table, table), (args.svg, svg))
                   if path and read_text(path) != text]
        for path in written:
            write_text(path, table if path == args.table else svg)
        table_name = os.path.splitext(os.path.basename(args.table))[0]
        print("%s %s: %s" % (program, table_name,
                             "wrote " + " and ".join(written) if written else "already matches"))
        return 0
    failed = False
    committed = read_text(args.table)
    if committed is None:
        print("%s: no table at %s (accept it: cmake --build --preset debug --target accept)" % (label, args.table))
        failed = True
    elif committed != table:
        show_diff(args.table, committed, table)
        failed = True
    if args.svg:
        drawn = read_text(args.svg)
        if drawn is None:
            print("%s: no picture at %s (accept it: cmake --build --preset debug --target accept)" % (label, args.svg))
            failed = True
        elif drawn != svg:
            print("%s: %s is not the drawing of the observed table (accept it: cmake --build --preset debug --target accept)"
                  % (label, args.svg))
            failed = True
    if failed:
        return 1
    print("%s: the trace tells the truth, every object ends once, the table matches" % label)
    return 0


def command_svg(args):
    table = read_text(args.table)
    if table is None:
        raise Stop(2, "no table at %s" % args.table)
    write_text(args.svg, lifetime_svg.render(model.parse_table(table)))
    return 0


def command_screenshot(args):
    chromium = find_tool("LIFETIME_CHROMIUM", ["chromium", "chromium-browser", "google-chrome"])
    if chromium is None:
        raise Stop(SKIP, "Chromium is not installed (set LIFETIME_CHROMIUM or put chromium on PATH)")
    svg_path = os.path.abspath(args.svg)
    svg = read_text(svg_path)
    if svg is None:
        raise Stop(2, "no picture at %s" % args.svg)
    width, height = lifetime_svg.size_of(svg)
    png_path = os.path.abspath(args.png)
    os.makedirs(os.path.dirname(png_path), exist_ok=True)
    if os.path.exists(png_path):
        os.remove(png_path)
    with tempfile.TemporaryDirectory(prefix="lifetime-chromium-") as profile:
        command = [
            chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile,
            "--window-size=%d,%d" % (width, height), "--screenshot=" + png_path,
        ]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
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
    with open(png_path, "rb") as png_file:
        image = lifetime_png.decode(png_file.read())
    problem = lifetime_png.blank_reason(image, lifetime_svg.bar_colours(svg))
    if problem:
        print("%s: %s" % (args.png, problem))
        return 1
    print("%s: %dx%d, drawn" % (args.png, image.width, image.height))
    return 0


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("check", "accept"):
        one = sub.add_parser(name)
        one.add_argument("--program", required=True, help="a -O0 -g build of the program")
        one.add_argument("--input", required=True, help="the transcript case's .in file")
        one.add_argument("--kinds", required=True, help="<program>/tests/lifetime/kinds.txt")
        one.add_argument("--table", required=True)
        one.add_argument("--svg")
        one.add_argument("--root", help="the program's folder (default: from --kinds)")
        one.add_argument("--expected", help="the output the run must print (default: the "
                         "case's .out beside --input; none: any output)")
        one.add_argument("--note", help="how the build differs, shown in the table and "
                         "the picture (e.g. built with -fno-elide-constructors)")
        if name == "check":
            one.add_argument("--truth-only", action="store_true")
    one = sub.add_parser("svg")
    one.add_argument("--table", required=True)
    one.add_argument("--svg", required=True)
    one = sub.add_parser("screenshot")
    one.add_argument("svg")
    one.add_argument("png")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        if args.command == "check":
            return command_check(args)
        if args.command == "accept":
            args.truth_only = False
            return command_check(args, accept=True)
        if args.command == "svg":
            return command_svg(args)
        return command_screenshot(args)
    except Stop as stop:
        print("lifetime.py %s: %s" % (args.command, stop.reason))
        # Where the tools must be there (continuous integration), a missing
        # tool fails the test instead of skipping it.
        if stop.status == SKIP and os.environ.get("LIFETIME_REQUIRED"):
            return 1
        return stop.status
    except (model.KindsError, model.TableError, lifetime_png.PngError, OSError) as error:
        print("lifetime.py %s: %s" % (args.command, error))
        return 2


if __name__ == "__main__":
    sys.exit(main())
