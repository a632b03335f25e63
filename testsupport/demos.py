#!/usr/bin/env python3
"""Runs, checks and accepts what the demo programs print: the one command
that CMake calls for every output test, experiment step and accept.

    demos.py transcript CASE -- [LAUNCHER...] PROGRAM   one golden case
    demos.py write-error FOLDER -- PROGRAM   the program's output unwritable
    demos.py guide FOLDER                    the guide's generated blocks
    demos.py build-experiment INFO NAME [--with-base]   a build step
    demos.py experiment INFO NAME            the experiment's recorded effect
    demos.py try INFO NAME                   what the experiment does
    demos.py list INFO...                    every experiment
    demos.py accept INFO                     what the program now does
    demos.py accepted INFO                   whether it left anything to mend
    demos.py environment VARIABLE OPTION...  VARIABLE holds each OPTION

The formats are described where they are read: transcripts.py (the golden
cases), experiments.py (the experiments and INFO, the build's description
of a program), guides.py (the guide's markers).
"""

import argparse
import os
import re
import sys
from pathlib import Path

import experiments
import guides
import transcripts
from output import ROOT, fail, read_text, shown_path

# Files that may quote a program's output by hand; the generated ones are
# rewritten by accept itself, and tests/lifetime/kinds.txt by the lifetime
# accept, which carries a rule over to a line's new text or lists it.
QUOTING = ("*.cpp", "*.h", "*.md", "*.patch", "*.dialogue")
GENERATED_DIRS = ("transcripts",)


def stale_quotes(folder, before, after):
    """Each place that still quotes an output line that no case writes any
    more, as "file:line: ...": in the program's folder, and in the tools'
    own tests that run the program (those that name its folder); a quote
    that is part of a line still written is not one."""
    gone = [line for line in before - after if len(line.strip()) >= 6 and re.search("[A-Za-z]", line)]
    places = [p for pattern in QUOTING for p in sorted(Path(folder).rglob(pattern))
              if not set(p.relative_to(folder).parts) & set(GENERATED_DIRS)]
    places += [p for p in sorted((ROOT / "testsupport").rglob("test_*.py"))
               if f'"{Path(folder).name}"' in read_text(p)]
    found = []
    for path in places:
        for number, text in enumerate(read_text(path).split("\n"), 1):
            found += [f"{shown_path(path)}:{number}: still quotes \"{line}\", which the "
                      "program no longer writes" for line in gone if quotes(text, line, after)]
    return found


def quotes(text, line, kept):
    """Whether text holds line other than inside one of the kept lines."""
    covered = set()
    for other in kept:
        if line in other and other != line:
            for match in re.finditer(re.escape(other), text):
                covered.update(range(match.start(), match.end() - len(line) + 1))
    return any(m.start() not in covered for m in re.finditer(re.escape(line), text))


def accept(info):
    """Rewrites what the program does now, and lists what is left to mend
    by hand; the list is kept for `accepted`, which comes after the
    lifetime files are accepted, so that every list is shown at once."""
    folder = info["folder"]
    changed, before, after = transcripts.accept(folder, [info["executable"]])
    effects, problems = experiments.accept(info)
    # Written, the guide's blocks match; what is left are its prose's problems.
    written, guide_problems = guides.render(folder, write=True)
    changed += effects + written
    # The guide's own lines that its check already names are not listed twice.
    named = {int(n) for n in re.findall(r"^line (\d+):", "\n".join(guide_problems), re.M)}
    stale = [s for s in stale_quotes(folder, before, after)
             if not (s.startswith(shown_path(folder / "README.md") + ":")
                     and int(s.split(":")[1]) in named)]
    problems += guide_problems + stale
    program = info["program"]
    print(f"{program}: rewrote " + ", ".join(changed) if changed
          else f"{program}: everything already matches")
    for problem in problems:
        print(f"{program}: to mend by hand: {problem}")
    info["work"].mkdir(parents=True, exist_ok=True)
    (info["work"] / "accept.problems").write_text(str(len(problems)), encoding="utf-8")
    return 0


def accepted(info):
    """Fails when the last accept left something to mend by hand."""
    path = info["work"] / "accept.problems"
    left = int(path.read_text(encoding="utf-8")) if path.exists() else 0
    if left:
        return fail(f"{info['program']}: {left} places to mend by hand, listed above; then run "
                    "the accept command again")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for command in ("transcript", "write-error"):
        sub = commands.add_parser(command)
        sub.add_argument("case")
        sub.add_argument("program", nargs="+")
    commands.add_parser("guide").add_argument("folder", type=Path)
    commands.add_parser("list").add_argument("infos", nargs="+", type=experiments.load_info)
    commands.add_parser("accept").add_argument("info", type=experiments.load_info)
    commands.add_parser("accepted").add_argument("info", type=experiments.load_info)
    sub = commands.add_parser("environment")
    sub.add_argument("variable")
    sub.add_argument("options", nargs="+")
    for command in ("build-experiment", "experiment", "try"):
        sub = commands.add_parser(command)
        sub.add_argument("info", type=experiments.load_info)
        sub.add_argument("name")
        sub.add_argument("--with-base", action="store_true")
    args = parser.parse_args(argv)

    if args.command == "transcript":
        return transcripts.check_transcript(args.case, args.program)
    if args.command == "write-error":
        return transcripts.check_write_error(args.case, args.program)
    if args.command == "guide":
        return guides.check(args.folder)
    if args.command == "environment":
        # The ':'-separated options that a test's program really receives.
        held = os.environ.get(args.variable, "").split(":")
        print(f"{args.variable}={':'.join(held)}")
        missing = [option for option in args.options if option not in held]
        return fail(f"{args.variable} lacks {', '.join(missing)}") if missing else 0
    if args.command == "list":
        return experiments.list_all(args.infos)
    if args.command == "accept":
        return accept(args.info)
    if args.command == "accepted":
        return accepted(args.info)
    if args.command == "build-experiment":
        experiments.build(args.info, args.name, with_base=args.with_base)
        return 0
    if args.command == "experiment":
        return experiments.check(args.info, args.name)
    return experiments.try_one(args.info, args.name)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
