"""The lifetime table, written from an observed run by format_table and
read back (for the picture) by parse_table; its format is described in
README.md."""

import json
import re

OBJECT_COLUMNS = ("object", "class", "role", "name", "lines", "made at", "from", "in")
CALL_COLUMNS = ("lines", "depth", "call", "object", "from", "called in")
LINE_COLUMNS = ("line", "written by", "at", "on", "text")
# The header that begins each section of rows, and the section's name.
SECTIONS = (("object ", "objects"), ("lines ", "calls"), ("line ", "lines"))


def span_text(first, last):
    """The lines written between first and last newlines."""
    return "%d-%d" % (first + 1, last) if last > first else "after %d" % first


def life_text(obj):
    text = span_text(obj.born, obj.ended)
    return text + " alive at exit" if obj.kept else text


def made_at(obj):
    place = obj.made.place
    return "%s:%s" % (place["file"], place["line"]) if place else "?"


def columns(rows):
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    out = []
    for row in rows:
        cells = [cell.ljust(widths[i]) for i, cell in enumerate(row[:-1])] + [row[-1]]
        out.append("  ".join(cells).rstrip())
    return out


def format_table(observed, lines, program, case, note=None):
    out = [
        "# Objects of %s on the transcript case %s, as GDB saw them on a -O0 debug" % (program, case),
        "# build; the columns are described in testsupport/lifetime/README.md.",
        "# Written by the accept command.",
    ]
    if note:
        out.append("note %s" % note)
    out += ["total lines %d" % observed.total, ""]
    rows = [OBJECT_COLUMNS]
    for obj in observed.objects:
        source = "-"
        if obj.copied_from is not None:
            source = "%s of %s" % (obj.copy_kind, obj.copied_from.ident)
        rows.append((obj.ident, obj.cls, obj.role, obj.name, life_text(obj), made_at(obj),
                     source, obj.holder.ident if obj.holder else "-"))
    out += columns(rows)
    out.append("")
    rows = [CALL_COLUMNS]
    for call in observed.calls:
        if call.kind != "call":
            returned = call.entered if call.returned is None else call.returned
            rows.append((span_text(call.entered, returned), str(call.depth), call.text(),
                         call.obj.ident if call.obj else "-",
                         call.source.ident if call.source else "-", call.called_in()))
    out += columns(rows)
    out.append("")
    rows = [LINE_COLUMNS]
    for number, text in enumerate(lines, 1):
        writers = observed.writers[number - 1] or [None]
        stack = observed.stacks[number - 1] if number <= len(observed.stacks) else []
        rows.append((str(number), " + ".join(c.text() if c else "-" for c in writers),
                     "%s:%s" % (stack[0]["file"], stack[0]["line"]) if stack else "-",
                     " + ".join(c.obj.ident if c and c.obj else "-" for c in writers),
                     json.dumps(text)))
    out += columns(rows)
    return "\n".join(out) + "\n"


class TableError(Exception):
    pass


class Table:
    """What the picture is drawn from: the table's rows, read back."""

    def __init__(self):
        self.program = ""
        self.case = ""
        self.note = None
        self.total = 0
        self.objects = []  # dicts
        self.calls = []
        self.lines = []


def split_row(line, count, number):
    cells = re.split(r" {2,}", line.strip(), maxsplit=count - 1)
    if len(cells) != count:
        raise TableError("table line %d: expected %d columns, found %d" % (number, count, len(cells)))
    return [None if cell == "-" else cell for cell in cells]


def parse_table(text):
    table = Table()
    section = None
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("# Objects of "):
            match = re.match(r"# Objects of (\S+) on the transcript case (\S+),", line)
            if match:
                table.program, table.case = match.groups()
            continue
        if re.match(r"#(\s|$)", line) or not line.strip():
            continue
        if line.startswith("note "):
            table.note = line[len("note "):]
            continue
        if line.startswith("total lines "):
            table.total = int(line.split()[-1])
            continue
        header = next((name for start, name in SECTIONS if line.startswith(start)), None)
        if header:
            section = header
            continue
        if section == "objects":
            # What the picture draws: its made at and from are the calls'.
            ident, cls, role, name, life, _, _, holder = split_row(line, 8, number)
            born, ended, kept = parse_life(life, number)
            table.objects.append({"id": ident, "class": cls, "role": role, "name": name,
                                  "born": born, "ended": ended, "kept": kept, "holder": holder})
        elif section == "calls":
            span, depth, call, obj, source, _ = split_row(line, 6, number)
            first, last, _ = parse_life(span, number)
            table.calls.append({"first": first, "last": last, "depth": int(depth),
                                "kind": call.split()[0], "call": call, "object": obj,
                                "from": source})
        elif section == "lines":
            line_no, writers, at, objects, text = split_row(line, 5, number)
            table.lines.append({"number": int(line_no), "text": json.loads(text),
                                "writers": pieces(writers), "at": at,
                                "objects": pieces(objects)})
        else:
            raise TableError("table line %d: a row before any header" % number)
    return table


def pieces(cell):
    """A cell of a line written in pieces, one item a piece, None for "-"."""
    return [None if piece == "-" else piece for piece in (cell or "-").split(" + ")]


def parse_life(text, number):
    kept = text.endswith(" alive at exit")
    if kept:
        text = text[: -len(" alive at exit")]
    match = re.fullmatch(r"(\d+)-(\d+)", text)
    if match:
        return int(match.group(1)) - 1, int(match.group(2)), kept
    match = re.fullmatch(r"after (\d+)", text)
    if match:
        return int(match.group(1)), int(match.group(1)), kept
    raise TableError("table line %d: cannot read the lines %r" % (number, text))
