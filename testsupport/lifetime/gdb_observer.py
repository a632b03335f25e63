# Runs inside GDB (gdb -batch -nx -iex 'set debuginfod enabled off' -x
# gdb_observer.py EXE) and records every call of the program's own
# functions, the constructors, destructors and assignments that the
# compiler writes included, while the program runs on one transcript case
# after the other. lifetime.py starts it and reads what it writes.
#
# The environment variable LIFETIME_OBSERVER_CONFIG names a JSON file with:
#   roots   the folders of the program's sources; a class or function is
#           the program's own when GDB's debug information declares it in
#           a file under one of them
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
import collections
import functools
import json
import os
import re

import gdb  # pylint: disable=import-error

CONFIG_PATH = os.environ.get("LIFETIME_OBSERVER_CONFIG")
if not CONFIG_PATH:
    raise SystemExit("gdb_observer.py: LIFETIME_OBSERVER_CONFIG is not set")
with open(CONFIG_PATH, encoding="utf-8") as config_file:
    CONFIG = json.load(config_file)
ROOTS = [os.path.realpath(root) for root in CONFIG["roots"]]

# How deep the variable walk goes: main's pointer locals, their pointees'
# members and one more level (exprtree's c->_op, comp._opright).
WALK_DEPTH = 3


@functools.lru_cache(maxsize=None)
def relative(path):
    """The path relative to the folder of the program's sources that holds
    it, or None outside them."""
    if not path:
        return None
    real = os.path.realpath(path)
    for root in ROOTS:
        if real.startswith(root + os.sep):
            return os.path.relpath(real, root).replace(os.sep, "/")
    return None


@functools.lru_cache(maxsize=None)
def source_files():
    """The full paths of the sources, to read the relative names that Clang
    records for a program compiled from inside its folder (an experiment)."""
    listing = gdb.execute("info sources", to_string=True)
    return [name.strip() for line in listing.splitlines()
            for name in line.split(",") if name.strip().startswith("/")]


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
        fields = [{"name": field.name or "", "offset": field.bitpos // 8,
                   "type": str(field.type.strip_typedefs()), "base": bool(field.is_base_class)}
                  for field in data_fields(type_)]
        classes[entry] = {"file": rel, "line": line, "size": type_.sizeof, "fields": fields}
    return classes


def data_fields(type_):
    """The bases and members of a class that take room in its objects: not
    the static members, nor the vtable pointer."""
    return [field for field in type_.fields()
            if hasattr(field, "bitpos") and not field.artificial]


def member_kind(signature, cls):
    """construct, copy, move, destroy, assign or move-assign for a special
    member of cls, None for any other of its functions."""
    member = signature[len(cls + "::"):]
    params = member[member.index("(") + 1 : member.rindex(")")]
    if member.startswith(cls + "("):
        return {cls + " const&": "copy", cls + "&&": "move"}.get(params, "construct")
    if member.startswith("~" + cls + "("):
        return "destroy"
    if member.startswith("operator=("):
        return "move-assign" if params == cls + "&&" else "assign"
    return None


def find_functions():
    """The tracked special members, and every other function of the program."""
    tracked = []
    others = []
    listing = gdb.execute("info functions -q -n .", to_string=True)
    for path, line, entry in parse_listing(listing):
        rel = relative(path)
        signature = function_signature(entry) if rel is not None else None
        if signature is None:
            continue
        owner = next((name for name in CLASSES if signature.startswith(name + "::")), None)
        kind = member_kind(signature, owner) if owner else None
        if kind:
            tracked.append({"signature": signature, "cls": owner, "kind": kind,
                            "artificial": (rel, line) in CLASS_HEADS})
        else:
            others.append((signature, owner))
    return tracked, others


CLASSES = {}
# Where each class's head is: GDB places the members that the compiler
# declared (implicit ones) on that line.
CLASS_HEADS = set()


class Run:
    """What one run of the program has shown so far."""

    def __init__(self, files):
        self.stdout = files["stdout"]
        self.log = files["log"]
        self.nl = 0
        self.offset = 0
        self.live = collections.Counter()  # address -> live tracked objects that start there
        self.records = []
        self.pending = None  # (caller, seq) of a call whose return address has no breakpoint yet
        self.allocs = {}  # seq of an alloc record -> the record, until new returns
        self.regions = None
        self.unbuffer = False  # main has begun: the main loop makes stdout unbuffered
        self.exited = None  # how the program ended, once it has
        self.failure = None  # the first error of the observer's own code

    def written(self):
        """What the program has written so far: newlines and bytes. Its
        standard output is unbuffered (see run_once), so each byte is in the
        file as soon as the call that inserts it has inserted it."""
        try:
            with open(self.stdout, "rb") as out:
                out.seek(self.offset)
                data = out.read()
        except OSError:
            data = b""
        self.offset += len(data)
        self.nl += data.count(b"\n")
        return {"nl": self.nl, "pos": self.offset}

    def add(self, what, **fields):
        """Appends a record of the run (what: enter, exit, alloc or free),
        with what was written so far."""
        record = {"t": what, "seq": len(self.records), **fields, **self.written()}
        self.records.append(record)
        return record

    def region_of(self, address):
        """stack or heap: the programs have no static objects of their classes."""
        if self.regions is None:
            try:
                text = gdb.execute("info proc mappings", to_string=True)
            except gdb.error:
                text = ""
            self.regions = []
            for line in text.splitlines():
                parts = line.split()
                if len(parts) >= 5 and parts[0].startswith("0x") and parts[-1] == "[stack]":
                    self.regions.append((int(parts[0], 16), int(parts[1], 16)))
        if any(start <= address < end for start, end in self.regions):
            return "stack"
        return "heap"


RUN = None  # the Run under way


def type_name(type_):
    """The class's name as the program writes it, without "class "."""
    return re.sub(r"^(class|struct) ", "", str(type_.strip_typedefs().unqualified()))


def function_symbols(block):
    """The symbols of block and of the blocks around it, up to its function's."""
    while block is not None:
        yield from block
        if block.function is not None:
            return
        block = block.superblock


class Sightings:
    """The live objects that the variables of one frame reach, each with
    the path that reaches it."""

    def __init__(self, out, frame_index):
        self.out = out
        self.frame_index = frame_index
        self.by_pointer = {}  # address -> its sighting: each pointee walked once
        self.is_arg = False

    def add(self, path, address, name, via):
        sighting = {"f": self.frame_index, "path": path, "addr": address, "type": name,
                    "arg": self.is_arg, "via": via}
        self.out.append(sighting)
        return sighting

    def walk(self, value, path, depth):
        """Adds each live object reachable from value."""
        try:
            type_ = value.type.strip_typedefs()
            if type_.code == gdb.TYPE_CODE_PTR:
                self.walk_pointer(value, type_, path, depth)
                return
            if type_.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
                target, via = value.referenced_value(), "ref"
            elif type_.code == gdb.TYPE_CODE_STRUCT:
                target, via = value, "value"
            else:
                return
            address, name = int(target.address), type_name(target.type)
        except (gdb.error, gdb.MemoryError, TypeError):
            return
        if name in CLASSES and address in RUN.live:
            self.add(path, address, name, via)
        if name in CLASSES and via == "value":  # not the members behind a reference
            self.walk_fields(value, path + ".", depth - 1)

    def walk_pointer(self, value, type_, path, depth):
        name = type_name(type_.target())
        if name not in CLASSES or depth <= 0:
            return
        try:
            address = int(value)
        except (gdb.error, gdb.MemoryError):
            return
        if address not in RUN.live:
            return
        if address in self.by_pointer:  # reached before by another path: no second walk
            self.out.append(dict(self.by_pointer[address], f=self.frame_index,
                                 path="*" + path, arg=self.is_arg))
            return
        try:
            target = value.dereference()
            dynamic = target.dynamic_type.strip_typedefs()
            if type_name(dynamic) in CLASSES:
                target = target.cast(dynamic)
                name = type_name(dynamic)
        except (gdb.error, gdb.MemoryError):
            return
        self.by_pointer[address] = self.add("*" + path, address, name, "ptr")
        self.walk_fields(target, path + "->", depth - 1)

    def walk_fields(self, value, prefix, depth):
        if depth <= 0:
            return
        for field in data_fields(value.type.strip_typedefs()):
            try:
                member = value[field]
            except (gdb.error, gdb.MemoryError):
                continue
            if field.is_base_class:
                # The members of a base are reached under the holder's name.
                self.walk_fields(member, prefix, depth)
            else:
                self.walk(member, prefix + field.name, depth)


def is_implicit(function):
    """True for a member that the compiler declared."""
    if function is None or function.symtab is None:
        return False
    return (relative(function.symtab.fullname()), function.line) in CLASS_HEADS


def frame_this(frame):
    try:
        return int(frame.read_var("this"))
    except (gdb.error, ValueError, TypeError):
        return None


def frame_place(frame):
    """The frame's source file, relative to the folder of the program's
    sources that holds it, and its line; (None, None) outside them."""
    sal = frame.find_sal()
    rel = relative(sal.symtab.fullname()) if sal.symtab else None
    return rel, sal.line if rel else None


def describe_frames(first, walked=None):
    """The frames from first up to main, with the variables that hold objects
    (in the first `walked` frames only, if given)."""
    frames = []
    seen_vars = []
    frame = first
    index = 0
    while frame is not None:
        function = frame.function()
        rel, line = frame_place(frame)
        entry = {"fn": frame.name() or "??", "file": rel, "line": line,
                 "artificial": is_implicit(function)}
        frames.append(entry)
        if rel and function is not None and (walked is None or index < walked):
            sightings = Sightings(seen_vars, index)
            try:
                symbols = list(function_symbols(frame.block()))
            except RuntimeError:
                symbols = []
            for symbol in symbols:
                if not (symbol.is_variable or symbol.is_argument):
                    continue
                if symbol.name == "this" or symbol.addr_class == gdb.SYMBOL_LOC_STATIC:
                    continue
                try:
                    value = symbol.value(frame)
                except (gdb.error, gdb.MemoryError, TypeError):
                    continue
                sightings.is_arg = bool(symbol.is_argument)
                sightings.walk(value, symbol.name, WALK_DEPTH)
        if entry["fn"] == "main":
            break
        frame = frame.older()
        index += 1
    return frames, seen_vars


# The registers of the integer arguments at a function's very first
# instruction, and of the value it returns, on the machines GDB runs here.
REGISTERS = {"x86-64": {"arguments": ["rdi", "rsi", "rdx", "rcx"], "result": "rax"},
             "aarch64": {"arguments": ["x0", "x1", "x2", "x3"], "result": "x0"}}


def calling_convention(frame):
    """The frame's machine's entry of REGISTERS, None for another machine."""
    return next((names for arch, names in REGISTERS.items()
                 if arch in frame.architecture().name()), None)


def argument(frame, number):
    """The number-th integer argument, read at the function's very first
    instruction; None on another machine."""
    names = calling_convention(frame)
    return int(frame.read_register(names["arguments"][number])) if names else None


def returned_value(frame):
    """The integer value that a function has just returned; None on another
    machine."""
    names = calling_convention(frame)
    return int(frame.read_register(names["result"])) if names else None


def watch_return(frame, seq):
    """Has the return of frame's call noted as the exit of record seq. True
    when the main loop must place a return breakpoint first."""
    caller = frame.older()
    breakpoint_ = Return.at.get(caller.pc())
    if breakpoint_ is not None:
        breakpoint_.waiting.append((caller, seq))
        return False
    RUN.pending = (caller, seq)
    return True


def observed(stop):
    """A breakpoint's stop method whose error ends the run as a fault of the
    observer. Left to GDB, the error would be printed and the run go on with
    a record missing, which the checks would blame on the program."""

    @functools.wraps(stop)
    def guarded(self):
        try:
            return stop(self)
        except Exception as error:  # pylint: disable=broad-except
            RUN.failure = RUN.failure or "%s in %s: %s" % (type(error).__name__,
                                                           stop.__qualname__, error)
            return True
    return guarded


class Tracked(gdb.Breakpoint):
    """A constructor, destructor or assignment operator of a program class."""

    def __init__(self, info, at_entry, location):
        super().__init__(location, internal=True)
        self.info = info
        self.at_entry = at_entry  # registers hold the arguments (unnamed source)

    @observed
    def stop(self):
        frame = gdb.newest_frame()
        this = argument(frame, 0) if self.at_entry else frame_this(frame)
        if this is None:
            return False
        older = frame.older()
        if older is not None and variant_of(older, frame, this):
            return False
        source = None
        kind = self.info["kind"]
        if kind in ("copy", "move", "assign", "move-assign"):
            source = argument(frame, 1) if self.at_entry else named_reference_argument(frame)
        if kind in ("construct", "copy", "move"):
            RUN.live[this] += 1
        frames, seen_vars = describe_frames(older)
        record = RUN.add("enter", **self.info, this=this, src=source,
                         region=RUN.region_of(this), frames=frames, seen=seen_vars)
        if kind == "destroy" and RUN.live[this] > 1:
            RUN.live[this] -= 1
        elif kind == "destroy":
            RUN.live.pop(this, None)
        return watch_return(frame, record["seq"])


def named_reference_argument(frame):
    """The address that the first named parameter refers to, None if it is
    no reference."""
    for symbol in function_symbols(frame.block()):
        if symbol.is_argument and symbol.name != "this":
            value = symbol.value(frame)
            if value.type.strip_typedefs().code in (gdb.TYPE_CODE_REF,
                                                    gdb.TYPE_CODE_RVALUE_REF):
                return int(value.referenced_value().address)
            return None
    return None


class Return(gdb.Breakpoint):
    """The return address of calls that are watched: each call waiting is
    the frame that it returns to, and the record of its entry. Kept from one
    run to the next in the executable, whose addresses do not change; one in
    a shared library goes at the end of the run."""

    at = {}  # return address -> its breakpoint

    def __init__(self, address):
        super().__init__("*0x%x" % address, internal=True)
        self.waiting = []
        Return.at[address] = self

    @observed
    def stop(self):
        frame = gdb.newest_frame()
        for caller, seq in self.waiting:
            if caller == frame:
                self.waiting.remove((caller, seq))
                returned(seq, frame)
                break
        return False


def returned(seq, frame=None):
    """The call of record seq returned (frame: where to; None: it never
    will, since the program ended first or an exception unwound it)."""
    alloc = RUN.allocs.pop(seq, None)
    if alloc is None:
        RUN.add("exit", of=seq)
    elif frame is not None:
        address = returned_value(frame)
        alloc["addr"] = address
        if address:
            RUN.live[address] += 1


class Caught(gdb.Breakpoint):
    """The start of a catch handler (__cxa_begin_catch, in the C++ library,
    called from the handler's function): the calls that the exception went
    through were unwound, and end here, the innermost first. They are the
    calls that the handler's function made and the calls made from the
    frames that are gone."""

    @observed
    def stop(self):
        handler = gdb.newest_frame().older()
        unwound = []
        for breakpoint_ in Return.at.values():
            for caller, seq in list(breakpoint_.waiting):
                if caller == handler or not caller.is_valid():
                    breakpoint_.waiting.remove((caller, seq))
                    unwound.append(seq)
        for seq in sorted(unwound, reverse=True):
            returned(seq)
        return False


class Called(gdb.Breakpoint):
    """Any other function of the program: who writes which bytes, on which
    object, and the names of the variables it can see (this is how a
    by-value parameter gets its name, seen from inside the callee)."""

    def __init__(self, signature, cls):
        super().__init__(function=signature, internal=True)
        self.signature = signature
        self.cls = cls

    @observed
    def stop(self):
        frame = gdb.newest_frame()
        # Its frames begin with its own, whose parameters and locals it
        # names; its callers' variables were seen when they were entered.
        frames, seen_vars = describe_frames(frame, walked=1 if RUN.live else 0)
        record = RUN.add("enter", signature=self.signature, cls=self.cls, kind="call",
                         artificial=False, this=frame_this(frame) if self.cls else None,
                         src=None, frames=frames, seen=seen_vars)
        if self.signature != "main()":
            return watch_return(frame, record["seq"])
        # Once main has begun, the C library is ready: the main loop makes
        # the standard output unbuffered before the first byte is written.
        # main runs to the end (GDB sees no frame beyond it to return to).
        RUN.unbuffer = True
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
    params = symbol.type.fields() if symbol.type else []
    block = gdb.block_for_pc(int(symbol.value().address))
    return sum(1 for s in function_symbols(block) if s.is_argument) < len(params)


class Allocation(gdb.Breakpoint):
    """operator new called from the program's own code: a record without a
    constructor begins here (its address is the value returned)."""

    @observed
    def stop(self):
        frame = gdb.newest_frame()
        if frame_place(frame.older())[0] is None:
            return False
        frames, _ = describe_frames(frame.older())
        record = RUN.add("alloc", addr=None, frames=frames)
        RUN.allocs[record["seq"]] = record
        return watch_return(frame, record["seq"])


class Release(gdb.Breakpoint):
    """operator delete called from the program's own code."""

    @observed
    def stop(self):
        frame = gdb.newest_frame()
        older = frame.older()
        if frame_place(older)[0] is None:
            return False
        address = argument(frame, 0)
        if address is None or address not in RUN.live:
            return False
        frames, seen_vars = describe_frames(older)
        RUN.add("free", addr=address, frames=frames, seen=seen_vars)
        RUN.live.pop(address, None)
        return False


def returns_object(symbol):
    try:
        result = symbol.type.target().strip_typedefs()
    except (gdb.error, AttributeError):
        return False
    return result.code == gdb.TYPE_CODE_STRUCT


def set_breakpoints(tracked, others):
    """The breakpoints of every run; returns the classes without constructors."""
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
            Tracked(info, at_entry, "*0x%x" % address)
    for signature, cls in others:
        try:
            Called(signature, cls)
        except gdb.error:
            pass
    # The C++ library, which holds the functions below, is not loaded yet:
    # their breakpoints wait for it.
    gdb.execute("set breakpoint pending on")
    Caught("__cxa_begin_catch", internal=True)
    with_members = {info["cls"] for info in tracked}
    trivial = sorted(name for name in CLASSES if name not in with_members)
    if trivial:
        # A class without constructors (a plain record) is seen only where
        # new gives it storage and delete takes it back.
        for signature in ("operator new(unsigned long)", "operator new[](unsigned long)"):
            Allocation(signature, internal=True)
        for signature in ("operator delete(void*)", "operator delete(void*, unsigned long)",
                          "operator delete[](void*)", "operator delete[](void*, unsigned long)"):
            Release(signature, internal=True)
    gdb.execute("set breakpoint pending off")
    return trivial


TRIVIAL = []  # the classes without constructors, once the breakpoints are set


def write_log(run, status, detail):
    log = {"status": status, "detail": detail, "classes": CLASSES, "trivial": TRIVIAL,
           "records": run.records, **run.written()}
    with open(run.log, "w", encoding="utf-8") as out:
        json.dump(log, out)


def main():
    global RUN  # pylint: disable=global-statement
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
    CLASS_HEADS.update((info["file"], info["line"]) for info in CLASSES.values())
    if not CLASSES:
        for files in CONFIG["runs"]:
            write_log(Run(files), "no-classes",
                      "no class of the program's folder in the debug information")
        return
    tracked, others = find_functions()

    def on_exit(event):
        RUN.exited = "exit code %s" % getattr(event, "exit_code", None)

    gdb.events.exited.connect(on_exit)
    # One run after the other, on the breakpoints set once: GDB starts the
    # program at the same addresses each time.
    for number, files in enumerate(CONFIG["runs"]):
        RUN = Run(files)
        status, detail = run_once(files["stdin"], tracked, others, number == 0)
        write_log(RUN, status, detail)
        if status == "cannot-trace":
            return


def run_once(stdin, tracked, others, first):
    """Runs the program on stdin: the status of the run and its detail."""
    # starti stops at the first instruction, once the executable is mapped
    # and relocated but before any of its code (static initialisers
    # included) has run: the breakpoints are set at their final addresses.
    command = "starti < '%s' > '%s'" % (stdin, RUN.stdout)
    try:
        gdb.execute(command, to_string=True)
    except gdb.error as error:
        return "cannot-trace", str(error).strip().splitlines()[-1]
    if gdb.selected_inferior().pid == 0:
        return "cannot-trace", "the program did not start under GDB"
    if first:
        TRIVIAL.extend(set_breakpoints(tracked, others))
    try:
        gdb.execute("continue", to_string=True)
        while gdb.selected_inferior().pid != 0:
            if RUN.pending is not None:
                caller, _ = RUN.pending
                Return(caller.pc()).waiting.append(RUN.pending)
                RUN.pending = None
            if RUN.unbuffer:
                # setvbuf(stdout, NULL, _IONBF, 0); std::cout writes through
                # stdout, as it does while synchronised with stdio.
                gdb.execute("call (int) setvbuf(*(void **) &stdout, (char *) 0, 2, 0)",
                            to_string=True)
                RUN.unbuffer = False
            if RUN.failure:
                gdb.execute("kill", to_string=True)
                break
            gdb.execute("continue", to_string=True)
    except gdb.error as error:
        return "error", str(error).strip()
    finally:
        end_returns()
    if RUN.failure:
        return "observer-error", RUN.failure
    if RUN.exited is None:
        return "error", "the program did not run to its end"
    return "ok", RUN.exited


def end_returns():
    """At the end of a run: the calls still waiting end with it, and the
    return breakpoints in shared libraries go."""
    for address, breakpoint_ in list(Return.at.items()):
        for _, seq in sorted(breakpoint_.waiting, key=lambda waiting: waiting[1]):
            returned(seq)
        breakpoint_.waiting = []
        if gdb.solib_name(address) is not None:
            breakpoint_.delete()
            del Return.at[address]


main()
