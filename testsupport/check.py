#!/usr/bin/env python3
"""Checks what the programs print, and accepts a deliberate change: the one
command line of the tooling, which CMake calls for every test and for
accept.

    check.py transcript CASE -- [LAUNCHER...] PROGRAM   one golden case
    check.py write-error FOLDER -- PROGRAM   the program's output unwritable
    check.py guide FOLDER                    the guide's generated blocks
    check.py build-experiment INFO NAME      a build step
    check.py experiment INFO NAME            the experiment's recorded effect
    check.py try INFO NAME                   what the experiment does
    check.py list INFO...                    every experiment
    check.py lifetime INFO NAME TOOLS [--truth-only]   a lifetime table
    check.py lifetime-cases INFO CASE... TOOLS   cases without a table, under GDB
    check.py pages INFO... TOOLS --out DIR   every table's trace page, and an index
    check.py page INFO NAME TOOLS --out DIR BROWSER   one page, checked in Chromium
    check.py accept INFO... [TOOLS]          what the programs now do

INFO is the build's description of a program (experiments.py); TOOLS is
--gdb GDB --preload LIBRARY, GDB or "none"; BROWSER is --chromium CHROMIUM
--chromedriver CHROMEDRIVER, each the tool or "none". The files of a program's
folder are described in layout.py, and each kind where it is read. Exit
status: 0 passed, 1 failed, 77 skipped for a missing tool (GDB, Chromium,
ChromeDriver, Selenium, Pillow), which fails too when the environment variable LIFETIME_REQUIRED
is set.
"""

import argparse
import os
import re
import sys
from pathlib import Path

import experiments
import guides
import layout
import lifetime
import lifetime.browser
import lifetime.page
import lifetimes
import transcripts
from output import fail, read_text, shown_path

SKIP = 77
MAX_PROBLEMS = 12
ACCEPT = "cmake --workflow --preset accept"
# Files of a program's folder that may quote its output by hand: accept
# names each place that quotes a line no longer written.
QUOTING = ("*.cpp", "*.h", "*.md", "*.patch", "*.dialogue", "*.txt")


def stale_quotes(folder, gone, written):
    """Each place of the program's folder that quotes a line that no case
    writes any more, as "path:line: ..." with the line written in its place;
    a quote that is part of a line still written is not one."""
    gone = {line: now for line, now in gone.items()
            if len(line.strip()) >= 6 and re.search("[A-Za-z]", line)}
    places = [p for pattern in QUOTING for p in sorted(Path(folder).rglob(pattern))
              if "transcripts" not in p.relative_to(folder).parts]
    found = []
    for path in places:
        for number, text in enumerate(read_text(path).split("\n"), 1):
            for line, now in gone.items():
                if quotes(text, line, written):
                    instead = (f'which the program now writes as "{now}"' if now
                               else "which the program no longer writes")
                    found.append(f'{shown_path(path)}:{number}: quotes "{line}", {instead}')
    return found


def quotes(text, line, kept):
    """Whether text holds line other than inside one of the kept lines."""
    covered = set()
    for other in kept:
        if line in other and other != line:
            for match in re.finditer(re.escape(other), text):
                covered.update(range(match.start(), match.end() - len(line) + 1))
    return any(m.start() not in covered for m in re.finditer(re.escape(line), text))


def accept(infos, tools):
    """Rewrites, for each program, its transcripts, its experiments'
    effects, its lifetime tables (with GDB) and its guide with its
    pictures; then names every place left to mend by hand, and what to run
    next."""
    places, rewritten = [], 0
    for info in infos:
        folder = info["folder"]
        accepted = transcripts.accept(folder, [info["executable"]])
        changed, problems = experiments.accept(info)
        changed = accepted.changed + changed
        if tools.gdb != "none":
            written, found = lifetimes.accept(info, tools)
            changed += written
            problems += found
        written, found = guides.render(folder, write=True)
        changed += written
        # A place is named once: the guide's own check says what its table
        # quotes, a stale quote what the program writes instead.
        stale = stale_quotes(folder, accepted.gone, accepted.written)
        said = {f"{place.split(': ', 1)[0]}: {guides.not_written(line)}"
                for place in stale for line in re.findall(r'quotes "(.*)", which', place)}
        found = [p for p in found if p not in said]
        named = {p.split(": ", 1)[0] for p in found}
        problems += found + [p for p in stale if p.split(": ", 1)[0] not in named]
        print(f"{info['program']}: " + ("rewrote " + ", ".join(changed) if changed
                                         else "everything already matches"))
        places += problems
        rewritten += len(changed)
    if places:
        print("To mend by hand:")
        print("".join(f"  {place}\n" for place in places), end="")
    if tools.gdb == "none":
        print("The lifetime tables were left as they are: GDB watches the debug build, where "
              f"{ACCEPT} accepts them.")
    if places:
        print(f"Accepted, {rewritten} files rewritten; {len(places)} places left to mend by hand, "
              f"listed above: mend each, then run {ACCEPT} again.")
    else:
        print(f"Accepted, {rewritten} files rewritten, nothing left to mend: run the tests "
              "(cmake --workflow --preset default, then debug and lifetime).")
    return 0


def report(label, problems):
    for problem in problems[:MAX_PROBLEMS]:
        print(f"{label}: {problem}")
    if len(problems) > MAX_PROBLEMS:
        print(f"{label}: ... and {len(problems) - MAX_PROBLEMS} more")
    return 1 if problems else 0


def check_lifetime(args):
    label = f"{args.info['program']} {args.name}"
    problems = lifetimes.check(args.info, args.name, args, args.truth_only)
    if not problems:
        print(f"{label}: the trace tells the truth, every object ends once"
              + ("" if args.truth_only else ", the table matches"))
    return report(label, problems)


def check_cases(args):
    failed = 0
    for name, problems in lifetimes.check_cases(args.info, args.cases, args).items():
        label = f"{args.info['program']} {name}"
        failed |= report(label, problems)
        if not problems:
            print(f"{label}: the trace tells the truth and every object ends once")
    return failed


def write_page(info, name, tools, out):
    path = Path(out) / f"{info['program']}-{name}.html"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(lifetimes.page(info, name, tools), encoding="utf-8")
    return path


def make_pages(args):
    made = []
    for info in args.infos:
        for name in layout.table_names(info["folder"]):
            path = write_page(info, name, args, args.out)
            made.append((path.name, f"{info['program']}: {name}"))
            print(f"wrote {path}")
    index = Path(args.out) / "index.html"
    index.write_text(lifetime.page.index(made), encoding="utf-8")
    print(f"open {index}")
    return 0


def check_page(args):
    path = write_page(args.info, args.name, args, args.out)
    table = lifetime.parse_table(read_text(layout.lifetime(args.info["folder"])
                                           / f"{args.name}.table"))
    problems = lifetime.browser.check(path, table, args.chromium, args.chromedriver)
    if not problems:
        print(f"{path}: every line shows its writer, its place and its object")
    return report(str(path), problems)


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for command in ("transcript", "write-error"):
        sub = commands.add_parser(command)
        sub.add_argument("case")
        sub.add_argument("program", nargs="+")
    commands.add_parser("guide").add_argument("folder", type=Path)
    commands.add_parser("list").add_argument("infos", nargs="+", type=experiments.load_info)
    for command in ("build-experiment", "experiment", "try", "lifetime"):
        sub = commands.add_parser(command)
        sub.add_argument("info", type=experiments.load_info)
        sub.add_argument("name")
    sub.add_argument("--truth-only", action="store_true")
    cases = commands.add_parser("lifetime-cases")
    cases.add_argument("info", type=experiments.load_info)
    cases.add_argument("cases", nargs="+")
    accept_ = commands.add_parser("accept")
    accept_.add_argument("infos", nargs="+", type=experiments.load_info)
    for sub, required in ((sub, True), (cases, True), (accept_, False)):
        sub.add_argument("--gdb", required=required, default="none", help="GDB, or none")
        sub.add_argument("--preload", required=required, help="the build's unbuffered library")
    pages = commands.add_parser("pages")
    pages.add_argument("infos", nargs="+", type=experiments.load_info)
    page = commands.add_parser("page")
    page.add_argument("info", type=experiments.load_info)
    page.add_argument("name")
    page.add_argument("--chromium", required=True)
    page.add_argument("--chromedriver", required=True)
    for sub in (pages, page):
        sub.add_argument("--gdb", required=True)
        sub.add_argument("--preload", required=True)
        sub.add_argument("--out", required=True, help="the folder of the pages")
    return parser.parse_args(argv)


COMMANDS = {
    "transcript": lambda args: transcripts.check_transcript(args.case, args.program),
    "write-error": lambda args: transcripts.check_write_error(args.case, args.program),
    "guide": lambda args: guides.check(args.folder),
    "list": lambda args: experiments.list_all(args.infos),
    "build-experiment": lambda args: 0 if experiments.build(args.info, args.name) else 1,
    "experiment": lambda args: experiments.check(args.info, args.name),
    "try": lambda args: experiments.try_one(args.info, args.name),
    "lifetime": check_lifetime,
    "lifetime-cases": check_cases,
    "pages": make_pages,
    "page": check_page,
    "accept": lambda args: accept(args.infos, args),
}


def main(argv):
    args = parse(argv)
    try:
        return COMMANDS[args.command](args)
    except lifetime.Unavailable as missing:
        print(f"{args.command}: {missing}")
        # Where the tools must be there (continuous integration), a missing
        # tool fails the test instead of skipping it.
        return 1 if os.environ.get("LIFETIME_REQUIRED") else SKIP
    except (lifetime.Failed, lifetime.RulesError, lifetime.TableError, OSError) as error:
        return fail(f"{args.command}: {error}")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
