"""The lifetime table, <program>/tests/lifetime/NAME.table: written from an
observed run by format_table, read back (for the picture) by parse_table.

  # ...                    comments: what the columns mean
  note TEXT                how the program was changed (an experiment), if it was
  total lines N            how many lines the run printed
  (blank line)
  object class role name lines made at from in
                           one row per object, in the order they began:
      object   #N, its number in that order
      class    its class
      role     local, parameter, result, temporary, heap, base part, member
      name     how a reader names it (model.py: "How an object is named")
      lines    the transcript lines written while it lived: "A-B", "after N"
               (none: made and gone between lines N and N+1); with
               " alive at exit" for an object kept to the end by design
      made at  FILE:LINE of the code that made it
      from     "copy of #N" or "move of #N": the object it was made from
      in       the holder (#N) of a base part or member
  (blank line)
  lines depth call object from called in
                           one row per construction, copy, assignment and
                           destruction, in the order of the run:
      lines      the transcript lines written while the call ran, as for an
                 object ("after N": none, it ran between lines N and N+1)
      depth      how many of the calls above were still running when it
                 began (a member's construction inside its holder's: 1)
      call       its kind and function: "construct Complex(double, double)",
                 "assign Personne::operator=(Personne const&)", with
                 "implicit" for a member the compiler wrote
      object     the object it ran on (#N)
      from       the source object of a copy or assignment
      called in  FUNCTION, FILE:LINE of its caller
  (blank line)
  line written by on text
                           one row per transcript line:
      line        its number
      written by  the call that wrote it, as in the calls above, or any other
                  function ("Voiture::afficher()", "main()"); for a line
                  written in pieces, the calls of the pieces joined by " + "
      on          the object that call ran on (#N), "-" for none; joined by
                  " + " as the calls are
      text        the line itself, as a JSON string

Columns are separated by at least two blanks and an empty cell is "-", so
that a row reads alone and a change shows as one changed row.
"""

import json
import re

OBJECT_COLUMNS = ("object", "class", "role", "name", "lines", "made at", "from", "in")
CALL_COLUMNS = ("lines", "depth", "call", "object", "from", "called in")
LINE_COLUMNS = ("line", "written by", "on", "text")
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
        "# build; the columns are described in testsupport/lifetime/table.py.",
        "# Written by lifetime.py accept.",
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
        rows.append((str(number), " + ".join(c.text() if c else "-" for c in writers),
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
            ident, cls, role, name, life, made, source, holder = split_row(line, 8, number)
            born, ended, kept = parse_life(life, number)
            copied = None
            if source:
                copy_kind, _, original = source.partition(" of ")
                copied = (copy_kind, original)
            table.objects.append({"id": ident, "class": cls, "role": role, "name": name,
                                  "born": born, "ended": ended, "kept": kept, "made": made,
                                  "copied": copied, "holder": holder})
        elif section == "calls":
            span, depth, call, obj, source, where = split_row(line, 6, number)
            first, last, _ = parse_life(span, number)
            table.calls.append({"first": first, "last": last, "depth": int(depth),
                                "kind": call.split()[0], "call": call, "object": obj,
                                "from": source, "where": where})
        elif section == "lines":
            line_no, writers, objects, text = split_row(line, 4, number)
            table.lines.append({"number": int(line_no), "text": json.loads(text),
                                "writers": pieces(writers), "objects": pieces(objects)})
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
