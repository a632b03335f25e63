"""Objects and calls out of the observer's log, and the checks of them;
the log, the rules and how objects are named are described in README.md."""

import bisect
import itertools
import re

KINDS = ("construct", "copy", "move", "destroy", "assign", "move-assign")
CONSTRUCTIONS = ("construct", "copy", "move")


class RulesError(Exception):
    pass


class Writer:
    """Who a rule says writes a piece of a line: a kind of call on a class
    (with its overload, if given), or a function by name."""

    def __init__(self, kind, rest):
        self.kind = kind
        self.name, self.overload = rest, None
        if kind != "call":
            self.name, _, overload_ = rest.partition(" ")
            self.overload = overload_ or None

    def matches(self, call):
        if call is None:
            return False
        if self.kind == "call":
            return call.kind == "call" and function_name(call.signature) == self.name
        return (call.kind == self.kind and call.cls == self.name
                and (self.overload is None or overload(call.signature, call.cls) == self.overload))

    def __str__(self):
        if self.kind == "call":
            return self.name
        return "%s %s" % (self.kind, self.overload or self.name)


class Rule:
    def __init__(self, text, writers, objects, where):
        self.text = text
        self.pattern = re.compile(".*".join(re.escape(part) for part in text.split("*")) + r"\Z")
        self.writers = writers
        # (variable, function) of the object the n-th line of the rule is
        # written on, or None
        self.objects = objects
        self.where = where  # FILE:LINE of the rule, for the messages


class Rules:
    """Which trace texts belong to which calls, and which objects are kept."""

    def __init__(self):
        self.all = []
        self.kept = set()  # classes whose heap objects live to the end

    def rule_for(self, text):
        return next((rule for rule in self.all if rule.pattern.match(text)), None)


def read_rules(path, shown=None):
    """The rules of the file at path; shown: its path as the messages give
    it (path itself if None)."""
    rules = Rules()
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line.startswith("kept "):
                rules.kept.update(line[len("kept "):].split())
                continue
            text, arrow, target = line.partition(" => ")
            target, _, names = target.partition(" on ")
            writers = [piece.strip().split(None, 1) for piece in target.split(" + ")]
            if not arrow or any(len(words) < 2 or words[0] not in KINDS + ("call",)
                                for words in writers):
                raise RulesError(
                    "%s:%d: expected 'TEXT => WRITER [+ WRITER...] [on OBJECT, ...]' or "
                    "'kept CLASS...', WRITER 'call FUNCTION' or 'KIND CLASS [OVERLOAD]', KIND "
                    "one of %s" % (path, number, ", ".join(KINDS)))
            if any(rule.text == text for rule in rules.all):
                raise RulesError("%s:%d: the text %r is mapped twice" % (path, number, text))
            objects = [tuple(name.strip().partition(" of ")[::2]) for name in names.split(",")]
            rules.all.append(Rule(text, [Writer(*words) for words in writers],
                                    [(name, function or "main") for name, function in objects]
                                    if names else None,
                                    "%s:%d" % (shown or path, number)))
    return rules


def shorten(signature):
    """Library types as a reader writes them."""
    signature = re.sub(r"std::(__cxx11::)?basic_string<char, std::char_traits<char>, "
                       r"std::allocator<char> >", "std::string", signature)
    signature = re.sub(r"std::basic_(o|i)stream<char, std::char_traits<char> >",
                       r"std::\1stream", signature)
    return signature.replace("[abi:cxx11]", "")


def overload(signature, cls):
    """'Complex::Complex(double, double)' -> 'Complex(double, double)'."""
    prefix = cls + "::"
    member = signature[len(prefix):] if signature.startswith(prefix) else signature
    if member.startswith("operator"):
        member = signature
    return shorten(member)


class Call:
    """A construction, copy, assignment or destruction, from its enter
    record; or (kind "call") any other function's frame that writes, from
    its first write record."""

    def __init__(self, record):
        self.seq = record["seq"]
        self.kind = record["kind"]
        self.cls = record["cls"]
        self.signature = record["signature"]
        self.implicit = record["implicit"]
        self.entered = record["nl"]
        self.this = record.get("this")
        self.returned = None
        self.obj = None
        self.source = None
        self.frames = record["frames"]
        # A writer's own frame comes first in its record; its caller next.
        self.at = self.frames[0] if self.kind == "call" and self.frames else None
        self.place = caller_frame(self.frames[1:] if self.kind == "call" else self.frames)
        self.wrote = []
        self.depth = 0  # the constructions, copies, assignments, destructions running

    @property
    def line(self):
        """The transcript line being written when the call began."""
        return self.entered + 1

    def text(self):
        if self.kind == "call":
            return shorten(self.signature)
        if self.kind in ("new", "delete"):
            return "%s %s" % (self.kind, self.cls)
        words = "%s %s" % (self.kind, overload(self.signature, self.cls))
        return words + " implicit" if self.implicit else words

    def called_in(self):
        if self.place is None:
            return "?"
        return "%s, %s:%s" % (self.place["fn"], self.place["file"], self.place["line"])

    def described(self):
        """The call, where it writes (a function's frame) and its caller."""
        where = ["%s:%s" % (self.at["file"], self.at["line"])] if self.at else []
        if self.place is not None:
            where.append("called in " + self.called_in())
        return "%s (%s)" % (self.text(), ", ".join(where)) if where else self.text()


class Obj:
    def __init__(self, call, record, size):
        self.number = 0  # given once the run is read, in the order of birth
        self.seq = record["seq"]
        self.cls = record.get("cls")
        self.addr = record["this"]
        self.size = size
        self.region = record.get("region", "heap")
        self.born = record["nl"]
        self.ended = None
        self.made = call
        self.destroyed = None
        self.holder = None
        self.role = None
        self.name = None  # final for a part; the others are named by final_name
        self.var = None  # the variable it is, as its frame names it
        self.param_of = None  # the function whose parameter a temporary is
        self.alias = None  # (name, function) of another variable at its address
        self.returned = False  # by name, into the variable that the caller defines with it
        self.copied_from = None
        self.copy_kind = None
        self.made_in = call.place["fn"] if call.place else None
        self.best_pointer = None  # (rank, path) of the best pointer seen, heap only
        self.kept = False

    @property
    def ident(self):
        return "#%d" % self.number

    @property
    def root(self):
        """The whole object that this one is a part of (itself if none)."""
        return self if self.holder is None else self.holder.root

    def contains(self, address, size):
        return self.addr <= address and address + size <= self.addr + self.size


def caller_index(frames):
    """The frame of the program's own code that made the call, skipping the
    members the compiler wrote."""
    for index, frame in enumerate(frames):
        if frame.get("file") and not frame.get("implicit"):
            return index
    return None


def caller_frame(frames):
    index = caller_index(frames)
    return None if index is None else frames[index]


def code(name):
    return "`%s`" % name


class Observed:
    def __init__(self):
        self.objects = []
        self.calls = []
        self.lifetime_problems = []
        self.total = 0
        self.writers = []  # for each transcript line, the calls that wrote it, in order
        # for each transcript line, the frames of the program's code when its
        # first byte was written, the writer's first
        self.stacks = []


def build(log, rules, lines):
    """The objects and calls of a run, and what check 2 finds wrong."""
    observed = Observed()
    classes = log["classes"]
    live = []
    calls = {}
    stack = []  # the constructions, copies, assignments and destructions running
    spans = []  # (first byte, end byte, the writer)
    writing = None  # (first byte, writer) of the last write
    frames = {}  # id -> the Call of a function's frame that writes

    def problem(message):
        observed.lifetime_problems.append(message)

    def writer_of(record):
        """The call that a write record's frame runs, or its function's."""
        if record["call"] is not None:
            return calls.get(record["call"])
        if record["signature"] is None:
            return None
        if record["id"] not in frames:
            call = frames[record["id"]] = Call(dict(record, kind="call",
                                                    implicit=record["frames"][0]["implicit"]))
            # A member function runs on a live object, or on one that
            # its constructor or destructor is working on.
            dying = [c.obj for c in stack if c.kind == "destroy" and c.obj is not None]
            if call.cls is not None and call.cls not in trivial and call.this is not None:
                call.obj = find_live(live + dying, record["this"], call.cls)
                if call.obj is None:
                    problem("line %d: %s runs on no live %s" % (call.line, call.described(),
                                                               call.cls))
        return frames[record["id"]]

    trivial = set(log.get("trivial", []))
    allocations = []  # storage from new, until a pointer tells its class
    for record in log["records"]:
        if record["t"] == "write":
            if writing is not None and record["pos"] > writing[0]:
                spans.append((writing[0], record["pos"], writing[1], writing[2]))
            writing = (record["pos"], writer_of(record), record["frames"])
            name_from_sightings(live, record, allocations, trivial, observed, classes)
            continue
        if record["t"] == "alloc":
            if record.get("addr"):
                call = Call(dict(record, kind="new", cls=None, signature="operator new",
                                 implicit=False))
                obj = Obj(call, dict(record, this=record["addr"]), 0)
                obj.role = "heap"
                call.obj = obj
                allocations.append(obj)
            continue
        if record["t"] == "free":
            name_from_sightings(live, record, allocations, trivial, observed, classes)
            target = next((obj for obj in reversed(live) if obj.addr == record["addr"]
                           and obj.cls in trivial and obj.holder is None), None)
            allocations[:] = [a for a in allocations if a.addr != record["addr"]]
            if target is not None:
                call = Call(dict(record, kind="delete", cls=target.cls, signature="operator delete",
                                 implicit=False))
                call.obj = target
                insert_in_order(observed.calls, call)
                target.destroyed = call
                call.returned = record["nl"]
                live.remove(target)
            continue
        if record["t"] == "enter":
            call = Call(record)
            call.depth = len(stack)
            calls[call.seq] = call
            observed.calls.append(call)
            stack.append(call)
            if call.kind in CONSTRUCTIONS:
                construct(observed, call, record, classes, live, problem)
            else:
                target = find_live(live, record["this"], call.cls)
                if target is None:
                    problem("line %d: %s runs where no %s lives (called in %s)"
                            % (call.line, call.text(), call.cls, call.called_in()))
                call.obj = target
                if record.get("src") is not None:
                    call.source = find_source(live, record["src"], call.cls)
                if call.kind == "destroy" and target is not None:
                    target.destroyed = call
                    live.remove(target)
                    settle_name_at_death(target, call)
            name_from_sightings(live, record, allocations, trivial, observed, classes)
        elif record["t"] == "exit":
            call = calls.get(record["of"])
            if call is not None:
                call.returned = record["nl"]
                if call in stack:
                    while stack and stack[-1] is not call:
                        stack.pop()
                    stack.pop()
    if writing is not None:
        spans.append((writing[0], log["pos"], writing[1], writing[2]))
    observed.writers, observed.stacks = line_writers(lines, spans)
    for number, writers in enumerate(observed.writers, 1):
        if len(writers) == 1 and writers[0] is not None:
            writers[0].wrote.append(number)
    observed.objects.sort(key=lambda obj: obj.seq)
    for number, obj in enumerate(observed.objects, 1):
        obj.number = number
        obj.name = final_name(obj)
        call = obj.destroyed
        if call is not None:
            obj.ended = call.returned if call.returned is not None else call.entered
    observed.total = max(log["nl"], len(lines))
    for obj in live:
        obj.ended = observed.total
        if obj.root.region == "heap" and obj.root.cls in rules.kept:
            obj.kept = True
        else:
            problem("%s %s, made at line %d (%s), is never destroyed"
                    % (obj.cls, obj.ident, obj.born + 1, obj.made.called_in()))
    for obj in observed.objects:
        if obj.holder is not None and not obj.kept and obj.holder.ended is not None:
            if obj.ended > obj.holder.ended:
                problem("%s outlives its holder %s" % (obj.ident, obj.holder.ident))
    return observed


def line_writers(lines, spans):
    """For each line, the calls that wrote its bytes (its end of line
    included), in order, a call once for each piece it wrote; and the
    frames when its first byte was written."""
    out, stacks = [], []
    start = 0
    index = 0
    for text in lines:
        end = start + len(text.encode("utf-8")) + 1
        while index < len(spans) and spans[index][1] <= start:
            index += 1
        k = index
        while k < len(spans) and spans[k][0] < end:
            k += 1
        # A call once for each run of pieces it wrote in a row.
        out.append([call for call, _ in itertools.groupby(span[2] for span in spans[index:k])])
        stacks.append(spans[index][3] if index < k else [])
        start = end
    return out, stacks


def function_name(signature):
    """'Voiture::afficher() const' -> 'Voiture::afficher': the name without
    its last parameter list, which a lambda's name may hold others before
    ('main()::{lambda()#1}::operator()() const')."""
    name = re.sub(r"\s*(const|volatile|&|&&)$", "", shorten(signature).strip())
    depth = 0
    for index in range(len(name) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(name[index], 0)
        if depth == 0:
            return name[:index] if name.endswith(")") else name
    return name


def construct(observed, call, record, classes, live, problem):
    size = classes.get(call.cls, {}).get("size", 1)
    clash = find_live(live, record["this"], call.cls)
    if clash is not None:
        problem("line %d: %s builds a %s where the one made at line %d (%s) still lives"
                % (call.line, call.text(), call.cls, clash.born + 1, clash.made.called_in()))
    obj = Obj(call, record, size)
    observed.objects.append(obj)
    call.obj = obj
    # The holder is the smallest live object around it, the latest of equals.
    holder = min((other for other in reversed(live) if other.contains(obj.addr, obj.size)),
                 key=lambda other: other.size, default=None)
    if holder is not None:
        obj.holder = holder
        field = next((field for field in classes.get(holder.cls, {}).get("fields", [])
                      if field["offset"] == obj.addr - holder.addr and field["type"] == obj.cls),
                     None)
        if field is not None and field["base"]:
            obj.role, obj.name = "base part", "base part " + code(obj.cls)
        elif field is not None:
            obj.role, obj.name = "member", "member " + code(field["name"])
        else:
            obj.role, obj.name = "member", "part of " + holder.cls
    else:
        index = caller_index(record["frames"])
        seen = next((seen for seen in record["seen"]
                     if seen["f"] == index and seen["addr"] == obj.addr
                     and seen["type"] == obj.cls and seen["via"] == "value"), None)
        if seen is not None:
            obj.role = "parameter" if seen["arg"] else "local"
            obj.var = seen["path"]
        else:
            obj.role = "heap" if obj.region == "heap" else "temporary"
    live.append(obj)
    if call.kind in ("copy", "move") and record.get("src") is not None:
        obj.copied_from = find_source(live, record["src"], call.cls, exclude=obj)
        obj.copy_kind = call.kind
        call.source = obj.copied_from


def find_live(live, address, cls):
    for obj in reversed(live):
        if obj.addr == address and obj.cls == cls:
            return obj
    return None


def find_source(live, address, cls, exclude=None):
    """The object at address, or else the last one that holds the address."""
    others = [obj for obj in live if obj is not exclude]
    return find_live(others, address, cls) or next(
        (obj for obj in reversed(others) if obj.contains(address, 1)), None)


def insert_in_order(items, item):
    bisect.insort(items, item, key=lambda one: one.seq)


def name_from_sightings(live, record, allocations, trivial, observed, classes):
    """Names a temporary that a callee sees as its parameter, a local that an
    outer frame also names, and a heap object through the pointers to it.
    A pointer to a plain record gives its class to the storage new made."""
    frames = record["frames"]
    for seen in record["seen"]:
        if seen["via"] == "ptr" and seen["type"] in trivial:
            storage = next((obj for obj in allocations if obj.addr == seen["addr"]), None)
        else:
            storage = None
        if storage is not None:
            allocations.remove(storage)
            storage.cls = storage.made.cls = seen["type"]
            storage.size = classes.get(storage.cls, {}).get("size", 1)
            insert_in_order(observed.objects, storage)
            insert_in_order(observed.calls, storage.made)
            live.append(storage)
        obj = find_live(live, seen["addr"], seen["type"])
        if obj is None or obj.holder is not None:
            continue
        frame = frames[seen["f"]] if seen["f"] < len(frames) else {"fn": "?"}
        if seen["via"] == "value" and obj.role == "temporary" and seen["arg"]:
            obj.role, obj.var, obj.param_of = "parameter", seen["path"], frame["fn"]
        elif (seen["via"] == "value" and obj.role == "local" and obj.alias is None
              and not seen["arg"] and frame["fn"] != obj.made_in):
            obj.alias = (seen["path"], frame["fn"])
        elif seen["via"] == "ptr" and obj.role == "heap":
            # The outermost frame and the shortest path read best: *c, *s,
            # then *c->_op, comp._opright.
            rank = (-seen["f"], seen["path"].count("->") + seen["path"].count("."),
                    len(seen["path"]))
            if obj.best_pointer is None or rank < obj.best_pointer[0]:
                obj.best_pointer = (rank, seen["path"])


def settle_name_at_death(obj, call):
    """A local or temporary made in a callee and destroyed by its caller was
    the callee's result, built in the caller's storage."""
    if obj.holder is not None or obj.role not in ("local", "temporary"):
        return
    if call.place is None or obj.made_in is None or call.place["fn"] == obj.made_in:
        return
    if any(frame.get("fn") == obj.made_in for frame in call.frames):
        return
    if obj.role == "local" and obj.alias is not None:
        obj.returned = True
    else:
        obj.role = "result"


def final_name(obj):
    """How a reader names obj, from what the run showed of it."""
    var, made_in = code(obj.var), code(obj.made_in)
    if obj.role == "local" and obj.returned:
        return "%s, built as %s of %s" % (code(obj.alias[0]), var, made_in)
    if obj.role == "local" and obj.alias is not None:
        return "%s of %s, which is %s in %s" % (var, made_in, code(obj.alias[0]),
                                                code(obj.alias[1]))
    if obj.role == "local":
        return var if obj.made_in in (None, "main") else "%s of %s" % (var, made_in)
    if obj.role == "parameter":
        return "parameter %s of %s" % (var, code(obj.param_of or obj.made_in))
    if obj.role == "result":
        return "%s of %s, returned" % (var, made_in) if obj.var else "result of " + made_in
    if obj.role == "heap" and obj.best_pointer is not None:
        return code("*" + obj.best_pointer[1].lstrip("*"))
    if obj.role == "temporary":
        return "temporary"
    if obj.role == "heap":
        return "heap object"  # that no pointer reaches
    return obj.name  # a part, named from its holder's layout when it was made


def check_truth(observed, rules, lines):
    """Check 1: every line is written, piece by piece, by the calls its rule
    names, on the objects it names; and each construction,
    copy, assignment or destruction that a rule names writes exactly one of
    its lines."""
    problems = []
    seen = {}  # rule -> how many of its lines came so far
    for number, text in enumerate(lines, 1):
        rule = rules.rule_for(text)
        writers = observed.writers[number - 1] if number <= len(observed.writers) else []
        if rule is None:
            problems.append('line %d "%s": no rule says which call writes it '
                            "(%s did)" % (number, text, who(writers)))
            continue
        if (len(writers) != len(rule.writers)
                or not all(w.matches(c) for w, c in zip(rule.writers, writers))):
            problems.append('line %d "%s" should come from %s (%s), but %s wrote it'
                            % (number, text, " + ".join(str(w) for w in rule.writers),
                               rule.where, who(writers)))
            continue
        count = seen[rule] = seen.get(rule, 0) + 1
        if rule.objects is not None:
            wanted = rule.objects[count - 1] if count <= len(rule.objects) else None
            found = identity(next((c.obj for c in writers if c.obj is not None), None))
            if found != wanted:
                problems.append('line %d "%s" should come from %s on %s (%s), but %s on %s '
                                "wrote it" % (number, text, rule.writers[-1],
                                              variable_text(wanted), rule.where, who(writers),
                                              variable_text(found)))
    for call in observed.calls:
        own = [rule for rule in rules.all
               if len(rule.writers) == 1 and rule.writers[0].kind != "call"
               and rule.writers[0].matches(call)]
        if not own:
            continue
        mine = [n for n in call.wrote if any(rule.pattern.match(lines[n - 1]) for rule in own)]
        if len(mine) != 1:
            problems.append("line %d: %s wrote %d of its trace lines, not 1 (%s)"
                            % (call.line, call.described(), len(mine),
                               ", ".join('%s expects "%s"' % (rule.where, rule.text)
                                         for rule in own)))
    return problems


def carry_over(old_lines, rules, observed, lines):
    """The rules whose whole text was a line of the old table (its lines
    section) and is no longer printed: {rule: new text} where the same call,
    on the same object, now writes another text at that line; the others
    listed, never carried over."""
    renames, listed = {}, []
    for entry in old_lines:
        number, text = entry["number"], entry["text"]
        rule = rules.rule_for(text)
        if (rule is None or rule.text != text or text in lines or rule in renames
                or any(rule.where + " " in item for item in listed)):
            continue  # the first line of a rule decides for it
        writers = observed.writers[number - 1] if number <= len(lines) else []
        now = ([c.text() if c else None for c in writers],
               [c.obj.ident if c and c.obj else None for c in writers])
        if number <= len(lines) and now == (entry["writers"], entry["objects"]):
            renames[rule] = lines[number - 1]
        else:
            listed.append('%s: maps "%s", which the program no longer writes, and line %d %s: '
                          "not carried over" % (rule.where, text, number, (
                              'is now "%s", written by %s' % (lines[number - 1], who(writers)))
                              if number <= len(lines) else "is no longer written"))
    return renames, listed


def who(writers):
    if not writers:
        return "no call of the program"
    return " + ".join("code outside the program's files" if c is None else c.described()
                      for c in writers)


def identity(obj):
    """(variable, function) of the variable that GDB saw obj as, or as a part
    of: a local or a parameter of a frame, a result returned by name into
    the caller's variable; None for any other object."""
    if obj is None:
        return None
    root = obj.root
    if root.role == "local" and root.returned:
        return root.alias
    if root.role in ("local", "result") and root.var:
        return root.var, root.made_in or "main"
    if root.role == "parameter":
        return root.var, root.param_of or root.made_in
    return None


def variable_text(variable):
    if variable is None:
        return "no variable"
    name, function = variable
    return code(name) if function == "main" else "%s of %s" % (code(name), code(function))



def check(log, rules, lines):
    """The objects and calls of a run, and what both checks find wrong, in
    the order of the lines (what went wrong on one line reads together)."""
    observed = build(log, rules, lines)
    problems = check_truth(observed, rules, lines) + observed.lifetime_problems
    problems.sort(key=lambda p: int(re.match(r"line (\d+)", p).group(1))
                  if re.match(r"line \d+", p) else 0)
    return observed, problems
