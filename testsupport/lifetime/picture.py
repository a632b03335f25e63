"""Draws a lifetime table as an SVG picture, with the standard library
alone; what it shows, and why by hand, is described in README.md."""

import math
import re
from collections import Counter
from xml.sax.saxutils import escape


WIDTH = 880
PAD = 12
ROW = 17  # a transcript line
EVENT = 6  # one call's start or end between two lines
LEAF = 11  # the width of an object without parts
INSET = 3  # a holder's margin around its parts
HOLDER_LEFT = 14  # a holder's margin on the left, under its name
GAP = 5  # between two objects
GUTTER = 24  # between two lanes, where the page has the room
TEXT_SIZE = 11
CHAR = 0.61 * TEXT_SIZE  # the advance of a monospaced character, generously
MONO = "DejaVu Sans Mono, Menlo, Consolas, monospace"
SANS = "DejaVu Sans, Verdana, Arial, sans-serif"
INK = "#222222"
GREY = "#5f6368"
COLOURS = {"local": "#3f72af", "parameter": "#e8871e", "result": "#d1495b",
           "temporary": "#d1495b", "heap": "#8c6d46", "base part": "#3c9d5d",
           "member": "#8e6bbf"}
ROLE_WORDS = {"local": "local variable", "parameter": "parameter", "result": "result",
              "temporary": "temporary", "heap": "on the heap", "base part": "base part",
              "member": "member"}
KIND_OF = {"construct": "construct", "copy": "copy", "move": "copy", "new": "construct",
           "assign": "assign", "move-assign": "assign", "destroy": "destroy",
           "delete": "destroy"}
ASSIGN_INK = "#b5179e"
# The arrowheads, of a fixed size so that one fits the gutter between two
# columns: a copy's filled, an assignment's hollow, so that the two differ
# even where an arrow is too short to show its dashes.
HEAD = ('<marker id="%s" viewBox="0 0 8 8" refX="8" refY="4" markerWidth="7" markerHeight="7" '
        'markerUnits="userSpaceOnUse" orient="auto">%s</marker>')
HEADS = "<defs>%s%s</defs>" % (
    HEAD % ("copy", '<path d="M0,0 L8,4 L0,8 z" fill="%s"/>' % INK),
    HEAD % ("assign", '<path d="M1,1 L7,4 L1,7 z" fill="#ffffff" stroke="%s" '
                      'stroke-width="1.6"/>' % ASSIGN_INK))
# The mark of each kind of call, drawn around (0, 0), and what it says.
MARKS = {
    "construct": ('<circle r="4" fill="%s"/>' % INK, "its constructor wrote the line"),
    "copy": ('<path d="M0,-4.5 l4.5,4.5 l-4.5,4.5 l-4.5,-4.5 z" fill="%s"/>' % INK,
             "its copy wrote the line"),
    "assign": ('<rect x="-4" y="-4" width="8" height="8" fill="#ffffff" stroke="%s" '
               'stroke-width="1.6"/>' % INK, "its assignment wrote the line"),
    "destroy": ('<path d="M-4,-4 l8,8 m0,-8 l-8,8" stroke="%s" stroke-width="2"/>' % INK,
                "its destructor wrote the line"),
    "call": ('<circle r="3.5" fill="#ffffff" stroke="%s" stroke-width="1.5"/>' % INK,
             "one of its member functions wrote the line"),
}


def number(value):
    text = "%.1f" % value
    return text[:-2] if text.endswith(".0") else text


def text(x, y, words, size=TEXT_SIZE, fill=INK, extra=""):
    return '<text x="%s" y="%s" font-size="%s" fill="%s"%s>%s</text>' % (
        number(x), number(y), number(size), fill, extra, escape(words))


def label(obj, siblings):
    """What a teacher writes over the column: c1: Complex, Personne::_nom."""
    name = obj["name"]
    found = re.findall(r"`([^`]*)`", name)
    if obj["role"] == "base part":
        return "%s part" % obj["class"]
    if obj["role"] == "member":
        short = found[0] if found else name
        clash = sum(1 for other in siblings if other["role"] == "member"
                    and re.findall(r"`([^`]*)`", other["name"])[:1] == [short]) > 1
        return "%s::%s" % (obj["holder_class"], short) if clash else "%s: %s" % (
            short, obj["class"])
    if obj["role"] in ("temporary", "result") and (not found or name.startswith("result")):
        where = " of %s" % found[0] if found else ""
        return "%s%s: %s" % (obj["role"], where, obj["class"])
    words = found[0] if found else name
    if len(found) > 1:  # a variable of another function than main
        words += " of %s" % found[1]
    return "%s: %s" % (words, obj["class"])


def tree(obj, children):
    """An object and all its parts."""
    yield obj
    for part in children.get(obj["id"], []):
        yield from tree(part, children)


def events(table):
    """The starts and ends of the calls, in the order of the run, each with
    the line boundary it happened at (the newlines written so far)."""
    out = []
    stack = []
    for call in table.calls:
        while len(stack) > call["depth"]:
            done = stack.pop()
            out.append(("end", done["last"], done))
        out.append(("start", call["first"], call))
        stack.append(call)
    out.extend(("end", done["last"], done) for done in reversed(stack))
    return out


def render(table):  # pylint: disable=too-many-locals,too-many-statements
    """The SVG picture of a table (table.Table)."""
    total = max(table.total, len(table.lines))
    by_id = {obj["id"]: obj for obj in table.objects}
    children = {}
    for obj in table.objects:
        if obj["holder"]:
            obj["holder_class"] = by_id[obj["holder"]]["class"]
            children.setdefault(obj["holder"], []).append(obj)
    roots = [obj for obj in table.objects if not obj["holder"]]
    root_of = {part["id"]: obj["id"] for obj in roots for part in tree(obj, children)}

    # Columns: each object's width holds its parts side by side.
    def width(obj):
        parts = children.get(obj["id"], [])
        if not parts:
            return LEAF
        return sum(width(p) for p in parts) + GAP * (len(parts) - 1) + HOLDER_LEFT + INSET

    # Objects of one class whose lives do not meet share a lane.
    timeline = events(table)
    order = {(kind, id(call)): index for index, (kind, _, call) in enumerate(timeline)}
    made, ended = {}, {}
    for call in table.calls:
        kind = KIND_OF.get(call["kind"])
        if kind in ("construct", "copy") and call["object"] not in made:
            made[call["object"]] = call
        elif kind == "destroy" and call["object"] in by_id:
            ended[call["object"]] = call
    lanes = []  # [class, last end, roots]
    for obj in roots:
        start = order[("start", id(made[obj["id"]]))] if obj["id"] in made else -1
        end = order[("end", id(ended[obj["id"]]))] if obj["id"] in ended else len(order)
        lane = next((lane for lane in lanes if lane[0] == obj["class"] and lane[1] < start),
                    None)
        if lane is None:
            lanes.append([obj["class"], end, [obj]])
        else:
            lane[1] = end
            lane[2].append(obj)
    # Copies and assignments, each drawn as an arrow from its source to its
    # object; a part copied or assigned with its holder gets none of its own.
    arrows = [call for call in table.calls
              if KIND_OF.get(call["kind"]) in ("copy", "assign")
              and call["from"] in by_id and call["object"] in by_id
              and not (by_id[call["object"]]["holder"] and call["depth"] > 0)]
    # A teacher draws a copy beside what it was made from: each lane goes just
    # right of the first lane already placed that it exchanges a value with
    # (a copy or an assignment, either way); the gutter between carries the arrow.
    lane_of = {obj["id"]: index for index, lane in enumerate(lanes) for obj in lane[2]}
    links = [{lane_of[root_of[call["from"]]], lane_of[root_of[call["object"]]]}
             for call in arrows]
    left_to_right = []  # indexes into lanes
    for index in range(len(lanes)):
        partners = [other for link in links if index in link
                    for other in link if other != index and other in left_to_right]
        if partners:
            left_to_right.insert(left_to_right.index(partners[0]) + 1, index)
        else:
            left_to_right.append(index)
    lanes = [lanes[index] for index in left_to_right]
    columns = []  # (object, left, width, depth, labelled)

    def place(obj, left, depth, labelled):
        columns.append((obj, left, width(obj), depth, labelled))
        x = left + HOLDER_LEFT
        for part in children.get(obj["id"], []):
            place(part, x, depth + 1, labelled)
            x += width(part) + GAP

    text_end = PAD + 24 + max([len("%d  %s" % (entry["number"], entry["text"])) * CHAR
                               for entry in table.lines] or [100])
    # The lanes stand right of the text, a gutter apart: wide enough for an
    # arrow to show its shaft where the page has the room, 2 * GAP at least.
    lanes_width = sum(width(lane[2][0]) for lane in lanes)
    room = WIDTH - PAD - text_end - lanes_width
    gutter = max(2 * GAP, min(GUTTER, room / max(len(lanes) - 1, 1)))
    x = max(text_end, WIDTH - PAD - lanes_width - gutter * (len(lanes) - 1))
    for _, _, members in lanes:
        for index, obj in enumerate(members):
            place(obj, x, 0, index == 0)
        x += width(members[0]) + gutter
    column_of = {obj["id"]: (x0, w) for obj, x0, w, _, _ in columns}
    page_width = max(WIDTH, math.ceil(x - gutter + PAD))

    # The key: a number for each object, in the order of the columns, each
    # part of the first object of a lane too; a member hidden by another of
    # the same name in the same object is named with its class. The number
    # stands over the column, and where each object of a lane begins.
    keyed = [obj for obj, _, _, depth, labelled in columns if depth == 0 or labelled]
    key = {obj["id"]: number_ for number_, obj in enumerate(keyed, 1)}
    names = [label(obj, list(tree(by_id[root_of[obj["id"]]], children)) if obj["holder"]
                   else []) for obj in keyed]
    entry = max([len("%d  %s" % (n, words)) for n, words in enumerate(names, 1)] or [1])
    per_row = max(1, int((page_width - 2 * PAD) // (entry * 0.55 * TEXT_SIZE + 16)))
    key_rows = -(-len(keyed) // per_row)
    top = 52 + 15 * key_rows + 22
    # Time: a band for the calls between two lines, then the line's row.
    per_boundary = Counter(boundary for _, boundary, _ in timeline)
    row_top = {}
    band_top = {}
    y = top
    for boundary in range(total + 1):
        band_top[boundary] = y
        y += EVENT * per_boundary[boundary] + (2 if per_boundary[boundary] else 0)
        if boundary < total:
            row_top[boundary + 1] = y
            y += ROW
    bottom = y
    seen = Counter()  # the events placed so far in each band
    when = {}  # (start or end, id of the call's row) -> y
    for kind, boundary, call in timeline:
        when[(kind, id(call))] = band_top[boundary] + 1 + EVENT * (seen[boundary] + 0.5)
        seen[boundary] += 1

    out = []
    # The rows: number and text, every other row shaded.
    for index, words in enumerate(names):
        column, row = index % per_row, index // per_row
        out.append(text(PAD + column * (page_width - 2 * PAD) / per_row, 56 + 15 * row,
                        "%d  %s" % (index + 1, words), size=10.5, fill=INK,
                        extra=' font-family="%s" xml:space="preserve"' % MONO))
    for entry in table.lines:
        y0 = row_top[entry["number"]]
        out.append('<rect data-row="%d" x="0" y="%s" width="%d" height="%d" fill="%s"/>'
                   % (entry["number"], number(y0), page_width, ROW,
                      "#f3f5f8" if entry["number"] % 2 == 0 else "#ffffff"))
        out.append(text(PAD, y0 + 12.5, "%2d" % entry["number"], fill=GREY,
                        extra=' font-family="%s" xml:space="preserve"' % MONO))
        out.append(text(PAD + 3 * CHAR, y0 + 12.5, entry["text"],
                        extra=' font-family="%s" xml:space="preserve"' % MONO))
    if per_boundary[total]:
        out.append(text(PAD, band_top[total] + 9, "after the last line", size=11, fill=GREY))
    # The columns: construction and destruction pale, the life solid.
    present = {"roles": set(), "marks": set(), "kept": False,
               "arrows": {KIND_OF[call["kind"]] for call in arrows}}
    for obj, x0, w, depth, labelled in columns:
        colour = COLOURS.get(obj["role"], GREY)
        present["roles"].add(obj["role"])
        start = made.get(obj["id"])
        begin = when[("start", id(start))] if start else top
        alive = when[("end", id(start))] if start else top
        stop = ended.get(obj["id"])
        dying = when[("start", id(stop))] if stop else bottom
        gone = when[("end", id(stop))] if stop else bottom
        holder = bool(children.get(obj["id"]))
        # A holder is a frame around its parts; a part without parts a bar.
        for y0, y1, alpha in ((begin, alive, 0.3), (alive, dying, 1), (dying, gone, 0.3)):
            if y1 <= y0:
                continue
            if holder:
                stroke = ' stroke="%s" stroke-width="1.2"' % colour if alpha == 1 else ""
                out.append('<rect x="%s" y="%s" width="%s" height="%s" rx="3" fill="%s" '
                           'fill-opacity="%s"%s/>' % (number(x0), number(y0), number(w),
                                                     number(y1 - y0), colour,
                                                     0.12 if alpha < 1 else 0.16, stroke))
            else:
                out.append('<rect class="bar" data-object="%s" x="%s" y="%s" width="%s" '
                           'height="%s" rx="2" fill="%s" fill-opacity="%s"/>'
                           % (obj["id"], number(x0), number(y0), number(w), number(y1 - y0),
                              colour, alpha))
        if obj["kept"] and depth == 0:
            present["kept"] = True
            out.append('<path d="M%s,%s l%s,0 l%s,7 z" fill="%s"/>'
                       % (number(x0), number(bottom + 2), number(w), number(-w / 2), colour))
        # Its number: over the column for the first object of a lane and its
        # parts, and just above the bar where any later object of a lane
        # begins; a holder's over its left margin, a part's over its middle.
        if obj["id"] not in key:
            continue
        cx = x0 + (HOLDER_LEFT / 2 if holder else w / 2)
        first = labelled
        out.append(text(cx, (top - 6 - 10 * (depth % 2)) if first else begin - 2,
                        str(key[obj["id"]]), size=9 if depth or not first else 10,
                        fill=INK if depth == 0 else GREY, extra=' text-anchor="middle"'))
    # The marks: at the row of each line, on the object whose call wrote it.
    for entry in table.lines:
        for writer, obj_id in zip(entry["writers"], entry["objects"]):
            if obj_id not in column_of or writer is None:
                continue
            kind = KIND_OF.get(writer.split()[0], "call")
            present["marks"].add(kind)
            x0, w = column_of[obj_id]
            middle = x0 + (HOLDER_LEFT / 2 if obj_id in children else w / 2)
            out.append(placed(MARKS[kind][0], middle, row_top[entry["number"]] + ROW / 2))
    # The arrows, each at the height where its call began.
    for call in arrows:
        what = KIND_OF[call["kind"]]
        out.append(arrow(column_of[call["from"]], column_of[call["object"]],
                         when[("start", id(call))] + (0 if what == "copy" else 1.5),
                         what == "assign"))
    legend_top = bottom + 30
    legend, height = legend_rows(legend_top, present)
    title = "%s, case %s%s: each object's life, line by line" % (
        table.program, table.case, ", " + table.note.replace("`", "") if table.note else "")
    head_rows = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
        'font-family="%s">' % (page_width, height, page_width, height, SANS),
        "<title>%s</title>" % escape(title),
        HEADS,
        '<rect width="%d" height="%d" fill="#ffffff"/>' % (page_width, height),
        text(PAD, 20, title, size=min(14.0, round((WIDTH - 2 * PAD) / (len(title) * 0.62), 1)),
             extra=' font-weight="bold"'),
        text(PAD, 36, "Observed by GDB. Time runs down; each column is an object, numbered as "
             "the key says, a number again where a later object of a column begins.", fill=GREY),
    ]
    return "\n".join(head_rows + out + legend + ["</svg>"]) + "\n"


def placed(shape, x, y):
    """A shape drawn around (0, 0), moved to (x, y)."""
    return '<g transform="translate(%s %s)">%s</g>' % (number(x), number(y), shape)


def arrow(source, target, y, dashed):
    """An arrow at height y from one column (left, width) to another, edge to
    edge, on a white casing that parts the bar of any object it passes over."""
    (x0, w0), (x1, w1) = source, target
    start, end = (x0 + w0, x1) if x1 > x0 else (x0, x1 + w1)
    line = '<line x1="%s" y1="%s" x2="%s" y2="%s"' % tuple(map(number, (start, y, end, y)))
    style = (' stroke-dasharray="4,2" stroke="%s" marker-end="url(#assign)"' % ASSIGN_INK
             if dashed else ' stroke="%s" marker-end="url(#copy)"' % INK)
    return line + ' stroke="#ffffff" stroke-width="4.5"/>' + line + style + ' stroke-width="1.6"/>'


def legend_rows(top, present):
    """The legend of what this picture holds, each shape drawn around (0, 0)
    beside its words; returns it and the height."""
    entries = []
    for role in COLOURS:
        if role in present["roles"] and not (role == "temporary" and "result" in present["roles"]):
            entries.append(('<rect x="-5" y="-6" width="11" height="12" rx="2" fill="%s"/>'
                            % COLOURS[role], ROLE_WORDS[role], 16))
    entries.append(('<rect x="-5" y="-6" width="11" height="12" rx="2" fill="%s" '
                    'fill-opacity="0.3"/>' % GREY, "being constructed or destroyed", 16))
    for kind, (shape, words) in MARKS.items():
        if kind in present["marks"]:
            entries.append((shape, words, 16))
    for what, words in (("copy", "copied from"), ("assign", "assigned from")):
        if what in present["arrows"]:
            entries.append((arrow((0, 0), (22, 0), 0, what == "assign"), words, 30))
    if present["kept"]:
        entries.append(('<path d="M-5,-6 l11,0 l-5.5,7 z" fill="%s"/>' % GREY,
                        "alive when the program ends", 16))
    out = []
    x, y = PAD, top
    for shape, words, room in entries:
        size = room + len(words) * 0.6 * TEXT_SIZE + 18
        if x + size > WIDTH - PAD:
            x, y = PAD, y + 20
        out.append(placed(shape, x + 5, y - 4))
        out.append(text(x + room, y, words))
        x += size
    return out, y + 14


def size_of(svg):
    match = re.search(r'<svg[^>]*\swidth="(\d+)"[^>]*\sheight="(\d+)"', svg)
    return int(match.group(1)), int(match.group(2))


def bar_colours(svg):
    """The fill colours of the solid bars: each must show in a screenshot."""
    found = re.findall(r'<rect class="bar"[^>]*fill="#([0-9a-f]{6})" fill-opacity="1"', svg)
    return sorted({tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in found})
