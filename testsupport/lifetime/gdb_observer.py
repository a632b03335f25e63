# Runs inside GDB (gdb -batch -nx -iex 'set debuginfod enabled off' -x
# gdb_observer.py EXE) and records every call of the program's own
# functions, the constructors, destructors and assignments that the
# compiler writes included, while the program runs on one transcript case
# after the other. lifetime.py starts it and reads what
# it writes.
#
# The environment variable LIFETIME_OBSERVER_CONFIG names a JSON file with:
#   root    the program's folder; a class or function is the program's own
#           when GDB's debug information declares it in a file under it
#   runs    one entry for each run: stdin, the file fed to the program's
#           standard input; stdout, the file that receives its standard
#           output; log, the JSON file this script writes (raw addresses
#           included: a scratch file, never committed)
#
# What the log holds is described at the top of model.py, which reads it.
# new and delete are watched only when a class of the program has no
# constructor at all (a plain record: its life is its storage's).
#
# The standard output is made unbuffered as soon as main begins, so at each
# stop the stdout file holds every byte written so far, and the bytes
# written between two stops belong to the innermost call running between
# them. The transcript line "being written" at a stop is the newline count
# plus one: the line that the next byte written will belong to.
import json
import os
import re

import gdb  # pylint: disable=import-error

CONFIG_PATH = os.environ.get("LIFETIME_OBSERVER_CONFIG")
if not CONFIG_PATH:
    raise SystemExit("gdb_observer.py: LIFETIME_OBSERVER_CONFIG is not set")
with open(CONFIG_PATH, encoding="utf-8") as config_file:
    CONFIG = json.load(config_file)
ROOT = os.path.realpath(CONFIG["root"])

# How deep the variable walk goes: main's pointer locals, their pointees'
# members and one more level (exprtree's c->_op, comp._opright).
WALK_DEPTH = 3


def relative(path):
    """The path relative to the program's folder, or None outside it."""
    if not path:
        return None
    real = os.path.realpath(path)
    if real.startswith(ROOT + os.sep):
        return os.path.relpath(real, ROOT).replace(os.sep, "/")
    return None


def source_files():
    """The full paths of the sources, to read the relative names that Clang
    records for a program compiled from inside its folder (an experiment)."""
    if "sources" not in STATE:
        listing = gdb.execute("info sources", to_string=True)
        STATE["sources"] = [name.strip() for line in listing.splitlines()
                            for name in line.split(",") if name.strip().startswith("/")]
    return STATE["sources"]


def full_path(path):
    if os.path.isabs(path):
        return path
    suffix = "/" + path
    for candidate in source_files():
        if candidate.endswith(suffix) and relative(candidate) is not None:
            return candidate
    return path


def parse_listing(text):
    """(file, line, text) for each 'NN:\tentry;' line of an info listing."""
    current = None
    for line in text.splitlines():
        match = re.match(r"^File (.*):$", line)
        if match:
            current = full_path(match.group(1))
            continue
        match = re.match(r"^(\d+):\s+(.*);$", line)
        if match and current:
            yield current, int(match.group(1)), match.group(2)


def function_signature(text):
    """'Complex &Complex::operator=(Complex const&)' -> the name and params."""
    body = text
    if body.endswith(" const"):
        body = body[: -len(" const")]
    if not body.endswith(")"):
        return None
    depth = 0
    for index in range(len(body) - 1, -1, -1):
        if body[index] == ")":
            depth += 1
        elif body[index] == "(":
            depth -= 1
            if depth == 0:
                break
    else:
        return None
    name = body[:index].rsplit(" ", 1)[-1].lstrip("*&")
    return name + text[len(body[:index]) :] if name else None


def find_classes():
    classes = {}
    listing = gdb.execute("info types -q .", to_string=True)
    for path, line, entry in parse_listing(listing):
        rel = relative(path)
        if rel is None or entry.startswith("typedef ") or " " in entry:
            continue
        try:
            type_ = gdb.lookup_type(entry).strip_typedefs()
        except gdb.error:
            continue
        if type_.code != gdb.TYPE_CODE_STRUCT:
            continue
        classes[entry] = {"file": rel, "line": line, "size": type_.sizeof, "fields": []}
        for field in type_.fields():
            if not hasattr(field, "bitpos") or field.artificial:
                continue  # static members and the vtable pointer
            classes[entry]["fields"].append(
                {
                    "name": field.name or "",
                    "offset": field.bitpos // 8,
                    "type": str(field.type.strip_typedefs()),
                    "base": bool(field.is_base_class),
                }
            )
    return classes


def find_functions(classes):
    """The tracked special members, and every other function of the program."""
    tracked = []
    others = []
    listing = gdb.execute("info functions -q -n .", to_string=True)
    for path, line, entry in parse_listing(listing):
        rel = relative(path)
        if rel is None:
            continue
        signature = function_signature(entry)
        if signature is None:
            continue
        kind = None
        for name in classes:
            prefix = name + "::"
            if not signature.startswith(prefix):
                continue
            member = signature[len(prefix) :]
            params = member[member.index("(") + 1 : member.rindex(")")]
            if member.startswith(name + "("):
                if params == "":
                    kind = "construct"
                elif params == name + " const&":
                    kind = "copy"
                elif params == name + "&&":
                    kind = "move"
                else:
                    kind = "construct"
            elif member.startswith("~" + name + "("):
                kind = "destroy"
            elif member.startswith("operator=("):
                if params == name + "&&":
                    kind = "move-assign"
                else:
                    kind = "assign"
            if kind:
                artificial = rel == classes[name]["file"] and line == classes[name]["line"]
                tracked.append(
                    {"signature": signature, "cls": name, "kind": kind, "artificial": artificial}
                )
            break
        if kind is None:
            owner = [name for name in classes if signature.startswith(name + "::")]
            others.append((signature, owner[0] if owner else None))
    return tracked, others


CLASSES = {}
LIVE = {}  # address -> number of live tracked objects that start there
RECORDS = []
STATE = {"nl": 0, "offset": 0, "pending": None, "finishes": [], "regions": None,
         "unbuffer": False}


def written():
    """What the program has written so far: newlines and bytes. Its standard
    output is unbuffered (see main), so each byte is in the file as soon as
    the call that inserts it has inserted it."""
    try:
        with open(CONFIG["stdout"], "rb") as out:
            out.seek(STATE["offset"])
            data = out.read()
    except OSError:
        data = b""
    STATE["offset"] += len(data)
    STATE["nl"] += data.count(b"\n")
    return {"nl": STATE["nl"], "pos": STATE["offset"]}


def stack_regions():
    if STATE["regions"] is None:
        found = []
        try:
            text = gdb.execute("info proc mappings", to_string=True)
        except gdb.error:
            text = ""
        for line in text.splitlines():
            parts = line.split()
            if len(parts) < 5 or not parts[0].startswith("0x"):
                continue
            start, end = int(parts[0], 16), int(parts[1], 16)
            if parts[-1] == "[stack]":
                found.append((start, end))
        STATE["regions"] = found
    return STATE["regions"]


def region_of(address):
    """stack or heap: the programs have no static objects of their classes."""
    if any(start <= address < end for start, end in stack_regions()):
        return "stack"
    return "heap"


def type_name(type_):
    name = str(type_.strip_typedefs().unqualified())
    for keyword in ("class ", "struct "):
        if name.startswith(keyword):
            name = name[len(keyword):]
    return name


def walk(value, path, depth, seen, out, frame_index, is_arg):
    """Adds to out each live object reachable from value, with its path."""
    try:
        type_ = value.type.strip_typedefs()
    except gdb.error:
        return
    code = type_.code
    if code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        try:
            target = value.referenced_value()
            address = int(target.address)
        except (gdb.error, gdb.MemoryError, TypeError):
            return
        name = type_name(target.type)
        if name in CLASSES and address in LIVE:
            out.append(
                {"f": frame_index, "path": path, "addr": address, "type": name,
                 "arg": is_arg, "via": "ref"}
            )
        return
    if code == gdb.TYPE_CODE_PTR:
        target_type = type_.target().strip_typedefs()
        name = type_name(target_type)
        if name not in CLASSES or depth <= 0:
            return
        try:
            address = int(value)
        except (gdb.error, gdb.MemoryError):
            return
        if address not in LIVE:
            return
        if address in seen:  # reached before by another path: no second walk
            out.append(dict(seen[address], f=frame_index, path="*" + path, arg=is_arg))
            return
        try:
            target = value.dereference()
            dynamic = target.dynamic_type.strip_typedefs()
            if type_name(dynamic) in CLASSES:
                target = target.cast(dynamic)
                name = type_name(dynamic)
        except (gdb.error, gdb.MemoryError):
            return
        sighting = {"f": frame_index, "path": "*" + path, "addr": address, "type": name,
                    "arg": is_arg, "via": "ptr"}
        seen[address] = sighting
        out.append(sighting)
        walk_fields(target, path + "->", depth - 1, seen, out, frame_index, is_arg)
        return
    if code == gdb.TYPE_CODE_STRUCT:
        name = type_name(type_)
        if name not in CLASSES:
            return
        try:
            address = int(value.address)
        except (gdb.error, TypeError):
            return
        if address in LIVE:
            out.append(
                {"f": frame_index, "path": path, "addr": address, "type": name,
                 "arg": is_arg, "via": "value"}
            )
        walk_fields(value, path + ".", depth - 1, seen, out, frame_index, is_arg)


def walk_fields(value, prefix, depth, seen, out, frame_index, is_arg):
    if depth <= 0:
        return
    type_ = value.type.strip_typedefs()
    for field in type_.fields():
        if not hasattr(field, "bitpos") or field.artificial:
            continue
        try:
            member = value[field]
        except (gdb.error, gdb.MemoryError):
            continue
        if field.is_base_class:
            # The members of a base are reached under the holder's name.
            walk_fields(member, prefix, depth, seen, out, frame_index, is_arg)
            continue
        walk(member, prefix + field.name, depth, seen, out, frame_index, is_arg)


def is_implicit(function):
    """True for a member that the compiler declared: GDB places it on the
    line of its class's head."""
    if function is None or function.symtab is None:
        return False
    rel = relative(function.symtab.fullname())
    for info in CLASSES.values():
        if info["file"] == rel and info["line"] == function.line:
            return True
    return False


def frame_this(frame):
    try:
        return int(frame.read_var("this"))
    except (gdb.error, ValueError, TypeError):
        return None


def describe_frames(first, walked=None):
    """The frames from first up to main, with the variables that hold objects
    (in the first `walked` frames only, if given)."""
    frames = []
    seen_vars = []
    frame = first
    index = 0
    while frame is not None:
        function = frame.function()
        sal = frame.find_sal()
        path = sal.symtab.fullname() if sal.symtab else None
        rel = relative(path)
        entry = {
            "fn": frame.name() or "??",
            "file": rel,
            "line": sal.line if rel else None,
            "this": frame_this(frame) if rel else None,
            "artificial": is_implicit(function),
        }
        frames.append(entry)
        if rel and function is not None and (walked is None or index < walked):
            try:
                block = frame.block()
            except RuntimeError:
                block = None
            seen = {}
            while block is not None:
                for symbol in block:
                    if not (symbol.is_variable or symbol.is_argument):
                        continue
                    if symbol.name == "this" or symbol.addr_class == gdb.SYMBOL_LOC_STATIC:
                        continue
                    try:
                        value = symbol.value(frame)
                    except (gdb.error, gdb.MemoryError, TypeError):
                        continue
                    walk(value, symbol.name, WALK_DEPTH, seen, seen_vars, index,
                         bool(symbol.is_argument))
                if block.function is not None:
                    break
                block = block.superblock
        if entry["fn"] == "main":
            break
        frame = frame.older()
        index += 1
    return frames, seen_vars


def return_register(frame):
    arch = frame.architecture().name()
    name = "rax" if "x86-64" in arch else ("x0" if "aarch64" in arch else None)
    return int(frame.read_register(name)) if name else None


def argument_register(frame, number):
    """The number-th integer argument at a function's very first instruction."""
    arch = frame.architecture().name()
    if "x86-64" in arch:
        names = ["rdi", "rsi", "rdx", "rcx"]
    elif "aarch64" in arch:
        names = ["x0", "x1", "x2", "x3"]
    else:
        return None
    return int(frame.read_register(names[number]))


class Tracked(gdb.Breakpoint):
    """A constructor, destructor or assignment operator of a program class."""

    def __init__(self, signature, info, at_entry, location):
        super().__init__(location, internal=True)
        self.signature = signature
        self.info = info
        self.at_entry = at_entry  # registers hold the arguments (unnamed source)

    def stop(self):
        frame = gdb.newest_frame()
        if self.at_entry:
            this = argument_register(frame, 0)
        else:
            this = frame_this(frame)
        if this is None:
            return False
        older = frame.older()
        if older is not None and variant_of(older, frame, this):
            return False
        source = None
        kind = self.info["kind"]
        if kind in ("copy", "move", "assign", "move-assign"):
            if self.at_entry:
                source = argument_register(frame, 1)
            else:
                source = named_reference_argument(frame)
        if kind in ("construct", "copy", "move"):
            LIVE[this] = LIVE.get(this, 0) + 1
        frames, seen_vars = describe_frames(older)
        record = {
            "t": "enter",
            "seq": len(RECORDS),
            "signature": self.signature,
            "cls": self.info["cls"],
            "kind": kind,
            "artificial": self.info["artificial"],
            "this": this,
            "src": source,
            "region": region_of(this),
            "frames": frames,
            "seen": seen_vars,
            **written(),
        }
        if kind == "destroy":
            count = LIVE.get(this, 0)
            if count > 1:
                LIVE[this] = count - 1
            else:
                LIVE.pop(this, None)
        RECORDS.append(record)
        STATE["pending"] = record["seq"]
        return True  # the main loop sets the finish breakpoint, then continues


def named_reference_argument(frame):
    block = frame.block()
    while block is not None:
        for symbol in block:
            if symbol.is_argument and symbol.name != "this":
                value = symbol.value(frame)
                if value.type.strip_typedefs().code in (
                    gdb.TYPE_CODE_REF,
                    gdb.TYPE_CODE_RVALUE_REF,
                ):
                    return int(value.referenced_value().address)
                return None
        if block.function is not None:
            break
        block = block.superblock
    return None


class Finish(gdb.FinishBreakpoint):
    def __init__(self, frame, seq):
        super().__init__(frame, internal=True)
        self.seq = seq
        self.done = False

    def stop(self):
        alloc = STATE["allocs"].pop(self.seq, None)
        if alloc is not None:
            address = return_register(gdb.newest_frame())
            alloc["addr"] = address
            if address:
                LIVE[address] = LIVE.get(address, 0) + 1
        else:
            RECORDS.append({"t": "exit", "of": self.seq, **written()})
        self.done = True
        return False

    def out_of_scope(self):
        RECORDS.append({"t": "exit", "of": self.seq, **written()})
        self.done = True


class Called(gdb.Breakpoint):
    """Any other function of the program: who writes which bytes, on which
    object, and the names of the variables it can see (this is how a
    by-value parameter gets its name, seen from inside the callee)."""

    def __init__(self, signature, cls):
        super().__init__(function=signature, internal=True)
        self.signature = signature
        self.cls = cls

    def stop(self):
        frame = gdb.newest_frame()
        # Its frames begin with its own, whose parameters and locals it
        # names; its callers' variables were seen when they were entered.
        frames, seen_vars = describe_frames(frame, walked=1 if LIVE else 0)
        record = {"t": "enter", "seq": len(RECORDS), "signature": self.signature,
                  "cls": self.cls, "kind": "call", "artificial": False,
                  "this": frame_this(frame) if self.cls else None, "src": None,
                  "frames": frames, "seen": seen_vars, **written()}
        RECORDS.append(record)
        if self.signature != "main()":
            STATE["pending"] = record["seq"]
            return True
        # Once main has begun, the C library is ready: the main loop makes
        # the standard output unbuffered before the first byte is written.
        # main runs to the end (GDB sees no frame beyond it to finish in).
        STATE["unbuffer"] = True
        return True


def variant_of(older, frame, this):
    """True when frame is the inner half of one call: a deleting destructor
    calls the complete one, and a complete constructor may call the base
    one. Those are two compiled functions of one signature; the same
    function entered again on its own object is a second call."""
    outer, inner = older.function(), frame.function()
    if outer is None or inner is None or frame_this(older) != this:
        return False
    return (outer.name == inner.name
            and int(outer.value().address) != int(inner.value().address))


def has_unnamed_arguments(symbol):
    """True when the function has parameters without a debug name."""
    params = [f for f in symbol.type.fields()] if symbol.type else []
    named = 0
    block = gdb.block_for_pc(int(symbol.value().address))
    while block is not None:
        named += sum(1 for s in block if s.is_argument)
        if block.function is not None:
            break
        block = block.superblock
    return named < len(params)


class Allocation(gdb.Breakpoint):
    """operator new called from the program's own code: a record without a
    constructor begins here (its address is the value returned)."""

    def stop(self):
        frame = gdb.newest_frame()
        if relative_frame(frame.older()) is None:
            return False
        frames, _ = describe_frames(frame.older())
        record = {"t": "alloc", "seq": len(RECORDS), "addr": None, "frames": frames,
                  **written()}
        RECORDS.append(record)
        STATE["pending"] = record["seq"]
        STATE["pending_alloc"] = record
        return True


class Release(gdb.Breakpoint):
    """operator delete called from the program's own code."""

    def stop(self):
        frame = gdb.newest_frame()
        older = frame.older()
        if relative_frame(older) is None:
            return False
        address = argument_register(frame, 0)
        if address is None or address not in LIVE:
            return False
        frames, seen_vars = describe_frames(older)
        RECORDS.append({"t": "free", "seq": len(RECORDS), "addr": address,
                        "frames": frames, "seen": seen_vars, **written()})
        LIVE.pop(address, None)
        return False


def relative_frame(frame):
    if frame is None:
        return None
    sal = frame.find_sal()
    return relative(sal.symtab.fullname()) if sal.symtab else None


def returns_object(symbol):
    try:
        result = symbol.type.target().strip_typedefs()
    except (gdb.error, AttributeError):
        return False
    return result.code == gdb.TYPE_CODE_STRUCT


def set_breakpoints(tracked, others):
    placed = set()
    for info in tracked:
        probe = gdb.Breakpoint(function=info["signature"], internal=True)
        locations = [loc.address for loc in probe.locations] if probe.locations else []
        probe.delete()
        for address in locations:
            block = gdb.block_for_pc(address)
            while block is not None and block.function is None:
                block = block.superblock
            if block is None:
                continue
            symbol = block.function
            # A parameter without a name (the compiler's own copy constructor
            # and assignment) is read from its register at the first
            # instruction. Not for a function that returns an object by value:
            # its hidden result pointer would take the first register.
            at_entry = has_unnamed_arguments(symbol) and not returns_object(symbol)
            if at_entry:
                address = int(symbol.value().address)
            if address in placed:
                continue
            placed.add(address)
            Tracked(info["signature"], info, at_entry, "*0x%x" % address)
    for signature, cls in others:
        try:
            Called(signature, cls)
        except gdb.error:
            pass
    with_members = {info["cls"] for info in tracked}
    STATE["trivial"] = sorted(name for name in CLASSES if name not in with_members)
    if STATE["trivial"]:
        # A class without constructors (a plain record) is seen only where
        # new gives it storage and delete takes it back. The library that
        # defines them is not loaded yet: the breakpoints wait for it.
        gdb.execute("set breakpoint pending on")
        for signature in ("operator new(unsigned long)", "operator new[](unsigned long)"):
            Allocation(signature, internal=True)
        for signature in ("operator delete(void*)", "operator delete(void*, unsigned long)",
                     "operator delete[](void*)", "operator delete[](void*, unsigned long)"):
            Release(signature, internal=True)
        gdb.execute("set breakpoint pending off")


def write_log(status, detail=""):
    log = {
        "status": status,
        "detail": detail,
        "classes": CLASSES,
        "trivial": STATE.get("trivial", []),
        "records": RECORDS,
        **(written() if status == "ok" else {"nl": STATE["nl"], "pos": STATE["offset"]}),
    }
    with open(CONFIG["log"], "w", encoding="utf-8") as out:
        json.dump(log, out)


def main():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending off")
    # starti stops in the dynamic loader, whose language is C: types would
    # print as "class Complex" until a C++ frame is selected.
    gdb.execute("set language c++")
    # The C library's separate debug information (libc6-dbg), which GDB
    # would read again at each run, names nothing the observer reads: the
    # program's own code carries its debug information in its executable.
    gdb.execute("set debug-file-directory")
    CLASSES.update(find_classes())
    if not CLASSES:
        for run in CONFIG["runs"]:
            CONFIG.update(run)
            write_log("no-classes", "no class of the program's folder in the debug information")
        return
    tracked, others = find_functions(CLASSES)
    exit_code = {}

    def on_exit(event):
        exit_code["code"] = getattr(event, "exit_code", None)

    gdb.events.exited.connect(on_exit)
    # One run after the other, on the breakpoints set once: GDB starts the
    # program at the same addresses each time.
    for number, run in enumerate(CONFIG["runs"]):
        CONFIG.update(run)
        LIVE.clear()
        RECORDS.clear()
        STATE.update(nl=0, offset=0, pending=None, finishes=[], regions=None,
                     unbuffer=False, allocs={}, pending_alloc=None)
        exit_code.clear()
        if not run_once(tracked, others, number == 0, exit_code):
            return


def run_once(tracked, others, first, exit_code):
    """Runs the program on CONFIG's stdin; False if it could not start."""
    # starti stops at the first instruction, once the executable is mapped
    # and relocated but before any of its code (static initialisers
    # included) has run: the breakpoints are set at their final addresses.
    command = "starti < '%s' > '%s'" % (CONFIG["stdin"], CONFIG["stdout"])
    try:
        gdb.execute(command, to_string=True)
    except gdb.error as error:
        write_log("cannot-trace", str(error).strip().splitlines()[-1])
        return False
    if gdb.selected_inferior().pid == 0:
        write_log("cannot-trace", "the program did not start under GDB")
        return False
    if first:
        set_breakpoints(tracked, others)
    try:
        gdb.execute("continue", to_string=True)
        while gdb.selected_inferior().pid != 0:
            for finish in STATE["finishes"]:
                if finish.done and finish.is_valid():
                    finish.delete()
            STATE["finishes"] = [f for f in STATE["finishes"] if f.is_valid()]
            if STATE["pending"] is not None:
                if STATE.get("pending_alloc") is not None:
                    STATE["allocs"][STATE["pending"]] = STATE["pending_alloc"]
                    STATE["pending_alloc"] = None
                STATE["finishes"].append(Finish(gdb.newest_frame(), STATE["pending"]))
                STATE["pending"] = None
            if STATE["unbuffer"] is True:
                # setvbuf(stdout, NULL, _IONBF, 0); std::cout writes through
                # stdout, as it does while synchronised with stdio.
                gdb.execute("call (int) setvbuf(*(void **) &stdout, (char *) 0, 2, 0)",
                            to_string=True)
                STATE["unbuffer"] = "done"
            gdb.execute("continue", to_string=True)
    except gdb.error as error:
        write_log("error", str(error).strip())
        return True
    if "code" not in exit_code:
        write_log("error", "the program did not run to its end")
        return True
    write_log("ok", "exit code %s" % exit_code["code"])
    return True

main()
