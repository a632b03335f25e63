"""What a program's folder holds for its tests: the one place that knows
every kind of file there, which are generated, and which are left without
their source (orphans).

    tests/transcripts/NAME.in        a golden case (transcripts.py)
        NAME.out, .err, .status      generated from the program's run
    experiments/NAME.patch, .flags   an experiment (experiments.py)
        NAME.in, .effect, .error, .compiler, .stderr   its other files
    tests/lifetime/writers.txt       which call writes each line (lifetimes.py)
        NAME.table                   what GDB saw of the case or experiment NAME
        NAME.svg                     generated: the table's picture
    README.md                        the guide (guides.py), whose first output
                                     block shows the case it shows first
"""

import re
from pathlib import Path

from output import read_text, shown_path

CASE_FILES = (".out", ".err", ".status")
EXPERIMENT_SOURCES = (".patch", ".flags")
EXPERIMENT_FILES = (".in", ".effect", ".error", ".compiler", ".stderr")
# A generated block of the guide: <!-- KIND: NAME -->, exactly so.
MARKER = re.compile(r"^<!-- ([a-z]+): ([A-Za-z0-9_]+) -->$")


def transcripts(folder):
    return Path(folder) / "tests" / "transcripts"


def lifetime(folder):
    return Path(folder) / "tests" / "lifetime"


def cases(folder):
    """The cases of a program folder, as paths without their suffix."""
    return [str(p)[:-3] for p in sorted(transcripts(folder).glob("*.in"))]


def experiment_names(folder):
    return sorted({p.stem for suffix in EXPERIMENT_SOURCES
                   for p in (Path(folder) / "experiments").glob("*" + suffix)})


def table_names(folder):
    return sorted(p.stem for p in lifetime(folder).glob("*.table"))


def first_output(folder):
    """The case of the guide's first output block."""
    for line in read_text(Path(folder) / "README.md").split("\n"):
        marker = MARKER.match(line)
        if marker and marker.group(1) == "output":
            return marker.group(2)
    raise ValueError(f"{shown_path(Path(folder) / 'README.md')} shows no <!-- output: CASE --> "
                     "block")


def orphans(folder):
    """Every generated or expected file left without its source, each said
    with what to do."""
    folder = Path(folder)
    found = [f"{shown_path(p)} has no {p.stem}.in: remove it, or add the case"
             for p in sorted(transcripts(folder).glob("*"))
             if p.suffix in CASE_FILES and not p.with_suffix(".in").exists()]
    names = set(experiment_names(folder))
    found += [f"{shown_path(p)} has no {p.stem}.patch or {p.stem}.flags: remove it, or add the "
              "experiment" for p in sorted((folder / "experiments").glob("*"))
              if p.suffix in EXPERIMENT_FILES and p.stem not in names]
    watchable = names | {Path(case).name for case in cases(folder)}
    found += [f"{shown_path(p)}: no transcript case tests/transcripts/{p.stem}.in and no "
              f"experiment experiments/{p.stem}.patch or .flags: remove it and its .svg, or "
              "give it its case" for p in sorted(lifetime(folder).glob("*.table"))
              if p.stem not in watchable]
    found += [f"{shown_path(p)} has no {p.stem}.table: remove it, or give it its table"
              for p in sorted(lifetime(folder).glob("*.svg"))
              if not p.with_suffix(".table").exists()]
    return found
