"""A program's lifetime tables: which run each one watches, checked
against what GDB sees of it (the lifetime package), and accepted.

A program's tests/lifetime/NAME.table watches, the first that applies:
    a transcript case  tests/transcripts/NAME.in, on the program itself;
                       the run must print NAME.out
    an experiment      experiments/NAME.patch or NAME.flags: the changed
                       program that the build made, on the experiment's
                       input, the change noted in the table
Its rules are tests/lifetime/writers.txt; NAME.svg, its picture, is the
guide's (guides.py). A table with neither behind it is an orphan
(layout.py).
"""

import re
from pathlib import Path

import experiments
import guides
import layout
import lifetime
import lifetime.page
from output import (as_text, comparable, read_text, short_diff, shown_path, write_or_remove,
                    write_text)


class Tools:
    """GDB (or "none") and the library it loads into the program."""

    def __init__(self, gdb, preload):
        self.gdb = gdb
        self.preload = preload


class Watched:
    """What one table watches: the program, its input, the output it must
    print (None: any) and how it was changed (None: not at all)."""

    def __init__(self, info, name):
        folder = info["folder"]
        self.program, self.name = info["program"], name
        self.table = layout.lifetime(folder) / f"{name}.table"
        self.rules = layout.lifetime(folder) / "writers.txt"
        case = layout.transcripts(folder) / name
        experiment = experiments.Experiment(folder, name)
        if case.with_suffix(".in").exists():
            self.executable, self.input = str(info["executable"]), case.with_suffix(".in")
            self.expected, self.note = case.with_suffix(".out"), None
        elif name in layout.experiment_names(folder):
            result = experiments.built(info, name)
            if result is None or result["state"] != "built":
                raise lifetime.Failed(f"the experiment {name} was not built: build the project "
                                      "first")
            self.executable, self.input, self.expected = result["executable"], experiment.input(), None
            notes = [f"changed by `experiments/{name}.patch`"] if experiment.file(
                ".patch").exists() else []
            if experiment.flags:
                notes.append(f"built with `{' '.join(experiment.flags)}`")
            self.note = " and ".join(notes)
        else:
            raise lifetime.Failed(f"{shown_path(self.table)}: no transcript case or experiment "
                                  f"{name} to watch")
        # A changed copy keeps the sources it compiled beside its executable;
        # the objects it shares with the program name the program's folder.
        self.roots = [folder, Path(self.executable).parent]

    def read_rules(self):
        return lifetime.read_rules(self.rules, shown_path(self.rules))


def observe(tools, watched_runs):
    """Each watched run (one program) under GDB: (observed, lines, problems)."""
    first = watched_runs[0]
    runs = lifetime.observe(first.executable, first.roots, [w.input for w in watched_runs],
                            tools.gdb, tools.preload)
    results = []
    for watched, (log, output) in zip(watched_runs, runs):
        problems = []
        # Compared as the transcripts are: the NaN spellings count as one.
        if watched.expected and comparable(read_text(watched.expected)) != comparable(
                as_text(output)):
            problems.append(f"the run under GDB printed other lines than "
                            f"{shown_path(watched.expected)} (after a change, build again)")
        lines = as_text(output).split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        observed, found = lifetime.check(log, watched.read_rules(), lines)
        results.append((observed, lines, problems + found))
    return results


def table_text(watched, observed, lines):
    case = Path(watched.input).stem
    return lifetime.format_table(observed, lines, watched.program, case, watched.note)


def check(info, name, tools, truth_only=False):
    """What is wrong with the table NAME: the checks of the run, then (unless
    truth_only: a Clang build, whose argument order differs) how the table
    differs from the observed run."""
    watched = Watched(info, name)
    (observed, lines, problems), = observe(tools, [watched])
    if problems or truth_only:
        return problems
    text, committed = table_text(watched, observed, lines), read_text(watched.table)
    if committed != text:
        return [f"{shown_path(watched.table)} differs from the observed run (after a deliberate "
                "change, run the accept command):\n"
                + short_diff(committed, text, shown_path(watched.table), "observed")]
    return []


def check_cases(info, names, tools):
    """The checks that compare no table, on the cases of these names, in
    one run of GDB: {case: problems}."""
    watched = [Watched(info, name) for name in names]
    return {one.name: problems for one, (_, _, problems) in zip(watched, observe(tools, watched))}


def accept(info, tools):
    """Rewrites each table, and its rules where a change of the program
    changed a text that the same call still writes: the files written, and
    the places left to mend, each as "path:line: what is wrong"."""
    written, places = [], []
    for name in layout.table_names(info["folder"]):
        watched = Watched(info, name)
        (observed, lines, problems), = observe(tools, [watched])
        if observed.lifetime_problems:
            places += [place(watched, problem) for problem in problems]
            continue
        renamed, listed = carry_over(watched, observed, lines)
        if renamed:
            written.append(shown_path(watched.rules))
        problems = lifetime.check_truth(observed, watched.read_rules(), lines)
        places += [place(watched, problem) for problem in listed + problems]
        if write_or_remove(watched.table, table_text(watched, observed, lines)):
            written.append(shown_path(watched.table))
    return written, places


def carry_over(watched, observed, lines):
    """Rewrites the rules whose text a change of the program replaced, where
    the same call writes the new text; returns whether it rewrote any, and
    the rules it could not carry over."""
    old = []
    if watched.table.exists():
        try:
            old = lifetime.parse_table(read_text(watched.table)).lines
        except lifetime.TableError:
            pass
    renames, listed = lifetime.carry_over(old, watched.read_rules(), observed, lines)
    if renames:
        rows = read_text(watched.rules).split("\n")
        for rule, text in renames.items():
            number = int(rule.where.rsplit(":", 1)[1])
            rows[number - 1] = text + rows[number - 1][len(rule.text):]
        write_text(watched.rules, "\n".join(rows))
    return bool(renames), listed


def place(watched, problem):
    """A problem of a table's run as a place to mend: the rule it names,
    else the rules file."""
    rule = re.match(r"(\S+:\d+): ", problem) or re.search(r" \((\S+:\d+)\)", problem)
    if rule:
        return f"{rule.group(1)}: {watched.name} {problem.replace(rule.group(0), ' ', 1).strip()}"
    return f"{shown_path(watched.rules)}: {watched.name} {problem}"


def changed_lines(effect):
    """The lines of the unchanged output that an effect (a diff's hunks)
    changes: each removed line, and the line before which lines are added."""
    changed, old = set(), 0
    for line in effect.split("\n"):
        hunk = re.match(r"^@@ -(\d+)", line)
        if hunk:
            old = int(hunk.group(1))
            # "-N,0" adds lines after line N
            old += 1 if re.match(r"^@@ -\d+,0 ", line) else 0
        elif line.startswith("-"):
            changed.add(old)
            old += 1
        elif line.startswith("+"):
            changed.add(old)
        elif line.startswith(" "):
            old += 1
    return changed


def guarantee_key():
    """{word: what it means}, from GUIDE.md's Guarantee column."""
    text = read_text(Path(__file__).resolve().parent.parent / "GUIDE.md")
    section = text.split("## The Guarantee column", 1)[1].split("\n## ", 1)[0]
    return {word: " ".join(meaning.split()) for word, meaning in
            re.findall(r"^- `([a-z-]+)`: (.*?)(?=^- `|\Z)", section, re.M | re.S)}


def page(info, name, tools):
    """The trace page of the table NAME's run (lifetime.page)."""
    watched = Watched(info, name)
    (observed, lines, problems), = observe(tools, [watched])
    if observed.lifetime_problems:
        raise lifetime.Failed("; ".join(observed.lifetime_problems))
    folder = info["folder"]
    # The guide's table and the experiments' effects are of its first case.
    first = Path(watched.input).stem == layout.first_output(folder) and not watched.note
    why = guides.why(folder) if first else {}
    experiments_ = {}
    touched = {}
    for other in layout.experiment_names(folder) if first else []:
        experiment = experiments.Experiment(folder, other)
        effect = experiment.file(".effect")
        if experiment.file(".in").exists() or experiment.base or not effect.exists():
            continue
        experiments_[other] = (experiment.description, read_text(experiment.source()))
        for number in changed_lines(read_text(effect)):
            touched.setdefault(number, []).append(other)

    def shown(obj):
        return ("%s of %s" % (obj.name, shown(obj.holder)) if obj.holder else
                "%s: %s" % (obj.name, obj.cls))

    def covers(call, number):
        return (call is not None and call.entered < number
                <= (call.returned if call.returned is not None else call.entered))

    rows = []
    for number, text in enumerate(lines, 1):
        stack = observed.stacks[number - 1]
        writers = [c for c in observed.writers[number - 1] if c is not None]
        rows.append({
            "number": number, "text": text,
            "writers": [(c.text(), shown(c.obj) if c.obj else None) for c in writers],
            "objects": [c.obj.ident for c in writers if c.obj],
            "at": "%s:%s" % (stack[0]["file"], stack[0]["line"]) if stack else "",
            "stack": [("%s:%s" % (f["file"], f["line"]), f["fn"]) for f in stack],
            "alive": [shown(o) for o in observed.objects if o.born < number <= o.ended],
            "built": [shown(o) for o in observed.objects if covers(o.made, number)],
            "destroyed": [shown(o) for o in observed.objects if covers(o.destroyed, number)],
            "why": why.get(number, ("", ""))[0], "guarantee": why.get(number, ("", ""))[1],
            "experiments": touched.get(number, [])})
    between = {}
    for call in observed.calls:
        if call.returned == call.entered:
            on = " on %s" % shown(call.obj) if call.obj else ""
            between.setdefault(call.entered, []).append(call.text() + on)
    roots = [Path(root) for root in watched.roots][::-1]  # a changed copy's own first
    files = sorted({f["file"] for row in observed.stacks for f in row})
    sources = {}
    for file_ in files:
        path = next((root / file_ for root in roots if (root / file_).exists()), None)
        if path is not None:
            sources[file_] = read_text(path)
    svg = lifetime.render(lifetime.parse_table(table_text(watched, observed, lines)))
    title = "%s, %s %s" % (info["program"], "experiment" if watched.note else "case", name)
    return lifetime.page.render({
        "title": title, "note": watched.note, "lines": rows, "between": between,
        "guarantees": guarantee_key(), "experiments": experiments_, "sources": sources,
        "svg": svg})
