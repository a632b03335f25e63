"""Guides: each program's README.md, whose generated blocks are rendered
from their sources, so that the guide always shows what the program does.

A generated block is announced by a marker line, written exactly so
(layout.MARKER):
    <!-- KIND: NAME -->
followed by a fenced block (or, for a picture, one line) that is rendered
from its source and never edited by hand:
    input, output   tests/transcripts/NAME.in or NAME.out
    patch, flags    experiments/NAME.patch (from its first ---) or NAME.flags
    effect          experiments/NAME.effect, or for a refusal NAME.compiler
    stderr          experiments/NAME.stderr
    lifetime        the picture tests/lifetime/NAME.svg, drawn from
                    tests/lifetime/NAME.table, shown as one image line
An output block shows each line's number, in the numbering of the tables,
the pictures and the experiments' hunks. The first output block is the
case the guide shows first: the input of an experiment that has none of
its own. The prose around the blocks is the author's and is never
rewritten, but what it quotes of the output is checked:
    a table whose first two columns are "Lines" and "Text" gives, on each
    row, lines of the first case ("7", "13, 14", "40 to 43", or "(no line)")
    and their text: one text that each of them has, or one text a line,
    joined by " / "; a text ending in "…" stands for every line that begins
    with what comes before it; its column "Object", where a row fills it,
    names in the same way the object that GDB saw write each line
    (tests/lifetime/CASE.table), "-" for none;
    a text in double quotes is one the program writes (in a case's output
    or standard error, an experiment's effect or report) or a string of its
    sources, and '"TEXT" N times' is how often the first case writes TEXT.
Every experiment's patch or flags and its effect must be shown, and so must
its stderr when it has one.
"""

import bisect
import itertools
import re
from pathlib import Path

import layout
import lifetime
from experiments import Experiment
from layout import MARKER
from output import fail, read_text, shown_path, short_diff, write_text


def _input(folder, name):
    return "text", read_text(folder / "tests" / "transcripts" / f"{name}.in")


def _output(folder, name):
    lines = read_text(folder / "tests" / "transcripts" / f"{name}.out").split("\n")
    lines = lines[:-1] if lines[-1] == "" else lines
    width = len(str(len(lines)))
    return "text", "".join(f"{n:>{width}}  {line}\n" for n, line in enumerate(lines, 1))


def _patch(folder, name):
    text = read_text(Experiment(folder, name).file(".patch"))
    return "diff", text[text.index("--- "):]


def _flags(folder, name):
    return "text", "".join(line + "\n" for line in Experiment(folder, name).lines)


def _effect(folder, name):
    experiment = Experiment(folder, name)
    if experiment.refused():
        return "text", read_text(experiment.file(".compiler"))
    effect = read_text(experiment.file(".effect"))
    return ("diff", effect) if effect else ("text", "The output is the same.\n")


def _stderr(folder, name):
    return "text", read_text(Experiment(folder, name).file(".stderr"))


def _lifetime(folder, name):
    """A picture of each object's life as the debugger saw it, drawn from
    tests/lifetime/NAME.table as a file of its own beside the table; the
    guide shows it with one line."""
    table = lifetime.parse_table(read_text(layout.lifetime(folder) / f"{name}.table"))
    line = f"![Each object's life, line by line: {name}](tests/lifetime/{name}.svg)"
    return None, line + "\n", {layout.lifetime(folder) / f"{name}.svg": lifetime.render(table)}


# How each kind of block is made from its source: a language and a text,
# or no language and the one line after the marker, with files of their
# own to write beside the guide.
RENDERERS = {
    "input": _input,
    "output": _output,
    "patch": _patch,
    "flags": _flags,
    "effect": _effect,
    "stderr": _stderr,
    "lifetime": _lifetime,
}


def render(folder, write=False):
    """Renders every block that follows a marker; the prose is copied as it
    stands. Returns the files written (with write) and the problems found:
    without write, how the guide and its files differ from their sources."""
    folder = Path(folder)
    guide = folder / "README.md"
    at = shown_path(guide)
    lines = read_text(guide).split("\n")
    out, problems, shown, files = [], [], {}, {}
    i = 0
    while i < len(lines):
        out.append(lines[i])
        marker = MARKER.match(lines[i])
        i += 1
        if not marker:
            if re.match(r"^<!--\s*[a-z]+\s*:", lines[i - 1]):
                problems.append(f"{at}:{i}: {lines[i - 1]} is not a marker as the guide check "
                                "reads them: <!-- kind: name -->, one blank on each side")
            continue
        kind, name = marker.groups()
        shown.setdefault(kind, []).append(name)
        if kind not in RENDERERS:
            problems.append(f"{at}:{i}: unknown marker kind {kind!r}")
            continue
        try:
            made = RENDERERS[kind](folder, name)
        except (OSError, ValueError) as error:
            problems.append(f"{at}:{i}: {lines[i - 1]}: {error}")
            continue
        language, content = made[:2]
        files.update(made[2] if len(made) > 2 else {})
        if language is None:
            out.append(content.rstrip("\n"))
            i += 1
            continue
        end = i + 1
        while end < len(lines) and lines[end] != "```":
            end += 1
        if i >= len(lines) or not lines[i].startswith("```") or end == len(lines):
            problems.append(f"{at}:{i}: no closed fenced block after {lines[i - 1]}")
            continue
        body = content[:-1] if content.endswith("\n") else content
        out += [f"```{language}"] + (body.split("\n") if body else []) + ["```"]
        i = end + 1
    files[guide] = "\n".join(out)
    problems += missing_blocks(folder, shown)
    if shown.get("output"):
        problems += [f"{at}:{number}: {problem}"
                     for number, problem in quotes_checked(folder, lines, shown["output"][0])]
    problems += layout.orphans(folder)
    written = []
    for path, text in files.items():
        before = read_text(path) if path.exists() else ""
        if text == before:
            continue
        if write:
            write_text(path, text)
            written.append(shown_path(path))
        else:
            problems.insert(0, f"{shown_path(path)} does not show what its sources hold:\n"
                            + short_diff(text, before, "rendered from the sources",
                                         shown_path(path)))
    return written, problems


def missing_blocks(folder, shown):
    at = shown_path(folder / "README.md")
    problems = [] if shown.get("output") else [f"{at}: the guide shows no output block"]
    for name in layout.experiment_names(folder):
        experiment = Experiment(folder, name)
        for suffix, kind in ((".patch", "patch"), (".flags", "flags"), (".stderr", "stderr")):
            if experiment.file(suffix).exists() and name not in shown.get(kind, ()):
                problems.append(f"{at}: experiment {name}: the guide does not show its {kind}")
        if name not in shown.get("effect", ()):
            problems.append(f"{at}: experiment {name}: the guide does not show its effect")
    return problems


def line_numbers(cell):
    """The lines of a Lines cell: "7", "13, 14", "40 to 43"; none for
    "(no line)"."""
    numbers = []
    for part in cell.split(","):
        ends = [int(n) for n in part.split(" to ")] if part.strip() != "(no line)" else []
        numbers += list(range(ends[0], ends[-1] + 1)) if ends else []
    return numbers


def one_of(cell, at):
    """The at-th of a cell's " / "-separated texts, or its one text."""
    texts = cell.split(" / ")
    return texts[at] if len(texts) > 1 and at < len(texts) else texts[0]


def observed(folder, case):
    """Each line's object as GDB saw it write the line (the names of the
    objects of its pieces joined by " + ", "-" for none; a part with its
    holder's name), from the lifetime table of the case."""
    seen = lifetime.parse_table(read_text(layout.lifetime(folder) / f"{case}.table"))
    objects = {obj["id"]: obj for obj in seen.objects}

    def name(ident):
        """A part is named with its holder: "base part `Personne` of `e2`"."""
        obj = objects[ident]
        return obj["name"] + (f" of {name(obj['holder'])}" if obj["holder"] else "")
    return {line["number"]: " + ".join(name(o) if o in objects else "-" for o in line["objects"])
            for line in seen.lines}


def text_matches(expected, line):
    return line.startswith(expected[:-1]) if expected.endswith("…") else line == expected


def prose_of(lines):
    """(number, line) for each line of the guide outside its code blocks."""
    prose, in_block = [], False
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            in_block = not in_block
        elif not in_block:
            prose.append((number, line))
    return prose


def table_rows(prose):
    """(line of the guide, header, cells) for each row of each table of
    the prose, (number, line) pairs outside the code blocks."""
    header = None
    for number, line in prose:
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells is None:
            header = None
        elif header is None:
            header = cells
        elif not set(cells[0]) <= set("-: "):
            yield number, header, cells


def why(folder):
    """{line of the first case: (why, guarantee)}, from the guide's table of
    which line comes from where (empty where it has none)."""
    rows = {}
    for _, header, cells in table_rows(prose_of(read_text(Path(folder) / "README.md").split("\n"))):
        if header[:2] == ["Lines", "Text"] and "Guarantee" in header:
            reason = next((i for i, h in enumerate(header) if h.startswith("Why")), None)
            for n in line_numbers(cells[0]):
                rows[n] = (cells[reason] if reason is not None else "",
                           cells[header.index("Guarantee")])
    return rows


def quotes_checked(folder, lines, case):
    """What the prose quotes of the first case's output, as the module's
    description says: (line of the guide, problem) for each problem."""
    shown = read_text(folder / "tests" / "transcripts" / f"{case}.out").split("\n")
    problems, seen_by_gdb = [], None
    written = "".join(read_text(p) for pattern in ("tests/transcripts/*.out",
                                                   "tests/transcripts/*.err",
                                                   "experiments/*.effect", "experiments/*.stderr")
                      for p in sorted(folder.glob(pattern)))
    written += "".join(m for p in sorted(folder.rglob("*.[ch]*")) if "tests" not in p.parts
                       for m in re.findall(r'"((?:[^"\\\n]|\\.)*)"', read_text(p)))
    prose = prose_of(lines)
    for number, header, cells in table_rows(prose):
        if header[:2] == ["Lines", "Text"]:
            for at, n in enumerate(line_numbers(cells[0])):
                text = one_of(cells[1], at)
                if n > len(shown) - 1 or not text_matches(text, shown[n - 1]):
                    problems.append((number, f"the table says that line {n} of {case} is "
                                     f"\"{text}\", but it is "
                                     f"\"{shown[n - 1] if n < len(shown) else ''}\""))
                if "Object" in header and cells[header.index("Object")]:
                    named = one_of(cells[header.index("Object")], at)
                    seen_by_gdb = seen_by_gdb or observed(folder, case)
                    seen = seen_by_gdb.get(n, "-")
                    if named != seen:
                        problems.append((number, f"the table says that line {n} of {case} is "
                                         f"written on {named}, but GDB saw it written on {seen} "
                                         f"(tests/lifetime/{case}.table)"))
    # The prose as one text, a quote free to run over a line's end; each
    # problem is named at the line where its quote begins.
    joined = " ".join(line for _, line in prose)
    starts = list(itertools.accumulate((len(line) + 1 for _, line in prose[:-1]), initial=0))

    def line_at(offset):
        return prose[bisect.bisect_right(starts, offset) - 1][0]
    for match in re.finditer(r'"([^"]+)"', joined):
        quote = match.group(1)
        if quote.strip() and quote not in written:
            problems.append((line_at(match.start()), not_written(quote)))
    for match in re.finditer(r'"([^"]+)" (\d+) times', joined):
        quote, times = match.group(1), int(match.group(2))
        if shown.count(quote) != times:
            problems.append((line_at(match.start()), f"the guide says that {case} writes "
                             f"\"{quote}\" {times} times, but it writes it {shown.count(quote)} "
                             "times"))
    return problems


def not_written(quote):
    return f"\"{quote}\" is not a text that the program writes"


def check(folder):
    _, problems = render(folder)
    if problems:
        return fail("\n".join(problems) + "\nAccept a deliberate change with the accept "
                    "command (see the README), or mend the guide's prose.")
    print(f"{shown_path(Path(folder) / 'README.md')}: every block matches its source")
    return 0
