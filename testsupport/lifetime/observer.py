# Runs inside GDB (gdb -batch -nx -iex 'set debuginfod enabled off' -x
# observer.py EXE) while the program runs on one transcript case after
# the other, and records who writes each byte of its standard output, and
# every construction, copy, assignment and destruction of its classes, the
# ones the compiler writes included. watch.py starts it and reads what it
# writes.
#
# The environment variable LIFETIME_OBSERVER_CONFIG names a JSON file with:
#   roots    the folders of the program's sources: a function, a class or a
#            frame is the program's own when its debug information places
#            it in a file under one of them
#   preload  the library loaded into the program (unbuffered.cpp), so that
#            each byte reaches the output while its writer is on the stack
#   runs     one entry for each run: stdin, the file fed to the program's
#            standard input; stdout, the file that receives its standard
#            output; log, the JSON file this script writes (raw addresses
#            included: a scratch file, never committed)
#
# What the log holds is described in README.md; model.py reads it.
#
# How it observes a run is described in README.md.
import collections
import functools
import json
import os
import re
import shlex
import traceback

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


class ObserverError(Exception):
    """A construct of the program that the observer cannot read."""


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


def symbol_file(symbol):
    """The program's file that declares symbol, None outside them."""
    return relative(symbol.symtab.fullname()) if symbol is not None and symbol.symtab else None


def type_name(type_):
    """The class's name as the program writes it, without "class "."""
    return re.sub(r"^(class|struct) ", "", str(type_.strip_typedefs().unqualified()))


def function_block(pc):
    block = gdb.block_for_pc(pc)
    while block is not None and block.function is None:
        block = block.superblock
    return block


def program_functions(executable):
    """{start address: symbol} of every function of the program's files that
    has code in the executable, as its symbol table lists them."""
    try:
        from elftools.elf.elffile import ELFFile  # pylint: disable=import-outside-toplevel
    except ImportError as error:
        raise ObserverError("pyelftools is not installed for GDB's Python "
                            "(Debian package python3-pyelftools)") from error
    with open(executable, "rb") as elf_file:
        table = ELFFile(elf_file).get_section_by_name(".symtab")
        if table is None:
            raise ObserverError("%s has no symbol table (stripped?)" % executable)
        starts = {symbol.name: symbol["st_value"] for symbol in table.iter_symbols()
                  if symbol["st_info"]["type"] == "STT_FUNC" and symbol["st_value"]}
    main = gdb.lookup_global_symbol("main")
    if main is None or "main" not in starts:
        raise ObserverError("%s: no debug information for main (a -g build is needed)"
                            % executable)
    bias = int(main.value().address) - starts["main"]  # where a PIE was loaded
    functions = {}
    for name, start in starts.items():
        block = function_block(start + bias)
        if block is not None and symbol_file(block.function) is not None:
            functions[block.start] = block.function
            if name.startswith("_Z"):
                MANGLED[block.start] = name
    return functions


MANGLED = {}  # start address -> the mangled name of a function of the program


@functools.lru_cache(maxsize=None)
def lambda_name(start):
    """The whole name of a lambda's function ('main()::{lambda()#1}::
    operator()() const'), which its debug information leaves unqualified
    ('operator()() const'); None for any other function."""
    if start not in MANGLED:
        return None
    name = gdb.execute("demangle -- " + MANGLED[start], to_string=True).strip()
    return name if "{lambda" in name else None


def frame_function(frame):
    """The frame's function: its name as a frame gives it (Complex::Complex,
    main()::{lambda()#1}::operator()), and its whole signature."""
    function = frame.function()
    whole = None
    if function is not None and frame.type() != gdb.INLINE_FRAME:
        whole = lambda_name(int(function.value().address))
    if whole is not None:
        return whole[:whole.rindex("::operator()") + len("::operator()")], whole
    name = frame.name() or "??"
    return name, function.name if function is not None else name


def find_classes(functions):
    """Each class that the program's files declare: its file and line, its
    size and its fields, found in the blocks of the program's compilation
    units."""
    units = {}
    for start in functions:
        block = gdb.block_for_pc(start)
        for outer in (block.global_block, block.static_block):
            units[(outer.start, outer.end, outer.is_global)] = outer
    classes = {}
    for unit in units.values():
        for symbol in unit:
            if (symbol.addr_class != gdb.SYMBOL_LOC_TYPEDEF
                    or symbol.type.code != gdb.TYPE_CODE_STRUCT):
                continue
            name, file_ = type_name(symbol.type), symbol_file(symbol)
            if file_ is None or name in classes:
                continue
            classes[name] = {"file": file_, "line": symbol.line, "size": symbol.type.sizeof,
                             "fields": layout(symbol.type, name)}
    return classes


def layout(type_, name):
    fields = []
    for field in data_fields(type_):
        if field.bitpos is None:
            raise ObserverError(
                "cannot lay out class %s: its %s %s has no fixed offset (a virtual base is "
                "placed at run time), so its parts could not be named"
                % (name, "base" if field.is_base_class else "member", field.name))
        fields.append({"name": field.name or "", "offset": field.bitpos // 8,
                       "type": type_name(field.type), "base": bool(field.is_base_class)})
    return fields


def data_fields(type_):
    """The bases and members of a class that take room in its objects: not
    the static members, nor the vtable pointer."""
    return [field for field in type_.strip_typedefs().fields()
            if hasattr(field, "bitpos") and not field.artificial]


def special_kind(symbol):
    """(class, kind) for a constructor (construct, copy, move), destructor
    (destroy) or assignment (assign, move-assign) of a class of the program,
    from its symbol's type; None for any other function."""
    params = symbol.type.fields() if symbol.type is not None else []
    if not params or not params[0].artificial:
        return None  # no this: not a member function
    this_type = params[0].type.strip_typedefs()
    cls = type_name(this_type.target()) if this_type.code == gdb.TYPE_CODE_PTR else None
    if cls not in CLASSES or not symbol.name.startswith(cls + "::"):
        return None
    member = symbol.name[len(cls) + 2:]
    base = re.sub(r"<.*>$", "", cls).rsplit("::", 1)[-1]
    source = reference_to(params[1].type, cls) if len(params) == 2 else None
    if member.startswith(base + "("):
        return cls, {"&": "copy", "&&": "move"}.get(source, "construct")
    if member.startswith("~" + base + "("):
        return cls, "destroy"
    if member.startswith("operator=("):
        return cls, "move-assign" if source == "&&" else "assign"
    return None


def reference_to(type_, cls):
    """"&" or "&&" for a reference to cls, None for any other type."""
    type_ = type_.strip_typedefs()
    if type_.code not in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        return None
    if type_name(type_.target()) != cls:
        return None
    return "&" if type_.code == gdb.TYPE_CODE_REF else "&&"


CLASSES = {}
HEADS = set()  # (file, line) of each class's head, once the classes are found


class Open:
    """A tracked call whose frame is on its thread's stack; alias: the inner
    half of a call recorded under the outer one (see variant_of)."""

    def __init__(self, seq, frame, alias=False):
        self.seq = seq
        self.frame = frame
        self.thread = gdb.selected_thread()
        self.alias = alias


class Run:
    """What one run of the program has shown so far."""

    def __init__(self, files):
        self.stdout = files["stdout"]
        self.log = files["log"]
        self.nl = 0
        self.offset = 0
        self.live = collections.Counter()  # address -> live tracked objects that start there
        self.records = []
        self.open = []  # Open calls, the outermost first
        self.writing = set()  # the threads inside a write system call
        self.writer = None  # (frame, id) of the last frame that wrote
        self.allocating = None  # (frame, record) of an operator new that stopped
        self.signalled = False  # the last stop was a signal's
        self.regions = None
        self.exited = None  # how the program ended, once it has
        self.failure = None  # the first error of the observer's own code

    def written(self):
        """What the program has written so far: newlines and bytes. Every
        byte is in the file as soon as it is inserted (unbuffered.cpp)."""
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
        """Appends a record of the run (what: enter, exit, write, alloc or
        free), with what was written so far."""
        record = {"t": what, "seq": len(self.records), **fields, **self.written()}
        self.records.append(record)
        return record

    def end_gone(self, entered=None):
        """Ends the calls whose frames have left the stack of the thread
        stopped now, the innermost first. entered: the frame of a call that
        begins now; an older call with the same frame (the same function at
        the same place on the stack) has ended."""
        thread = gdb.selected_thread()
        for call in reversed(list(self.open)):
            if not call.thread.is_valid():
                gone = True
            elif call.thread.global_num != thread.global_num:
                continue
            else:
                gone = not call.frame.is_valid() or call.frame == entered
            if gone:
                self.open.remove(call)
                if not call.alias:
                    self.add("exit", of=call.seq)

    def end_all(self):
        for call in reversed(self.open):
            if not call.alias:
                self.add("exit", of=call.seq)
        self.open = []

    def call_of(self, frame):
        """The seq of the tracked call that frame runs, None if none."""
        thread = gdb.selected_thread().global_num
        return next((call.seq for call in self.open
                     if call.thread.global_num == thread and call.frame == frame), None)

    def writer_id(self, frame):
        """A number for the frame that writes: the same as the last write's
        when the same frame writes again."""
        if self.writer is not None and self.writer[0] == frame:
            return self.writer[1]
        self.writer = (frame, len(self.records))
        return self.writer[1]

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
        for field in data_fields(value.type):
            try:
                member = value[field]
            except (gdb.error, gdb.MemoryError):
                continue
            if field.is_base_class:
                # The members of a base are reached under the holder's name.
                self.walk_fields(member, prefix, depth)
            else:
                self.walk(member, prefix + field.name, depth)

    def walk_frame(self, frame):
        try:
            symbols = list(function_symbols(frame.block()))
        except RuntimeError:
            return
        for symbol in symbols:
            if not (symbol.is_variable or symbol.is_argument):
                continue
            if symbol.name == "this" or symbol.addr_class == gdb.SYMBOL_LOC_STATIC:
                continue
            try:
                value = symbol.value(frame)
            except (gdb.error, gdb.MemoryError, TypeError):
                continue
            self.is_arg = bool(symbol.is_argument)
            self.walk(value, symbol.name, WALK_DEPTH)


def is_implicit(function):
    """True for a member that the compiler declared: GDB places it on the
    line of its class's head."""
    return function is not None and (symbol_file(function), function.line) in HEADS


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


def program_frames(frame):
    """The frames of the program's own code from frame outwards, up to main
    or to the first frame of a thread."""
    while frame is not None:
        if frame_place(frame)[0] is not None:
            yield frame
        frame = frame.older()


def describe_frames(first, walked=None):
    """The program's frames from first outwards, with the variables that
    hold objects (in the first `walked` frames only, if given)."""
    frames = []
    seen = []
    for index, frame in enumerate(program_frames(first)):
        rel, line = frame_place(frame)
        function = frame.function()
        frames.append({"fn": frame_function(frame)[0], "file": rel, "line": line,
                       "implicit": is_implicit(function)})
        if function is not None and (walked is None or index < walked):
            Sightings(seen, index).walk_frame(frame)
    return frames, seen


# The registers of the integer arguments at a function's very first
# instruction (a system call's too), and of the value it returns, on the
# machines GDB runs here.
REGISTERS = {"x86-64": {"arguments": ["rdi", "rsi", "rdx", "rcx"], "result": "rax"},
             "aarch64": {"arguments": ["x0", "x1", "x2", "x3"], "result": "x0"}}


def calling_convention(frame):
    """The frame's machine's entry of REGISTERS."""
    names = next((names for arch, names in REGISTERS.items()
                  if arch in frame.architecture().name()), None)
    if names is None:
        raise ObserverError("no calling convention known for %s"
                            % frame.architecture().name())
    return names


def argument(frame, number):
    """The number-th integer argument, read at the function's very first
    instruction."""
    return int(frame.read_register(calling_convention(frame)["arguments"][number]))


def observed(stop):
    """A stop method whose error ends the run as a fault of the observer.
    Left to GDB, the error would be printed and the run go on with a record
    missing, which the checks would blame on the program."""

    @functools.wraps(stop)
    def guarded(*args):
        try:
            return stop(*args)
        except Exception as error:  # pylint: disable=broad-except
            RUN.failure = RUN.failure or describe_error(error)
            return True
    return guarded


def describe_error(error):
    """The error and the line of this script where it happened."""
    if isinstance(error, ObserverError):
        return str(error)
    where = traceback.extract_tb(error.__traceback__)[-1]
    return "%s in %s (observer.py:%d): %s" % (type(error).__name__, where.name,
                                                 where.lineno, error)


class Tracked(gdb.Breakpoint):
    """A constructor, destructor or assignment operator of a program class."""

    def __init__(self, info, at_entry, address):
        super().__init__("*0x%x" % address, internal=True)
        self.info = info
        self.at_entry = at_entry  # registers hold the arguments (unnamed source)

    @observed
    def stop(self):
        frame = gdb.newest_frame()
        this = argument(frame, 0) if self.at_entry else frame_this(frame)
        if this is None:
            return False
        RUN.end_gone(entered=frame)
        older = frame.older()
        if older is not None and variant_of(older, frame, this):
            outer = RUN.call_of(older)
            if outer is not None:
                RUN.open.append(Open(outer, frame, alias=True))
            return False
        source = None
        kind = self.info["kind"]
        if kind in ("copy", "move", "assign", "move-assign"):
            source = argument(frame, 1) if self.at_entry else named_reference_argument(frame)
        if kind in ("construct", "copy", "move"):
            RUN.live[this] += 1
        frames, seen = describe_frames(older)
        record = RUN.add("enter", **self.info, this=this, src=source,
                         region=RUN.region_of(this), frames=frames, seen=seen)
        if kind == "destroy" and RUN.live[this] > 1:
            RUN.live[this] -= 1
        elif kind == "destroy":
            RUN.live.pop(this, None)
        RUN.open.append(Open(record["seq"], frame))
        return False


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


@observed
def on_write():
    """A stop at a write system call: as it begins, on standard output,
    the bytes it writes are credited to the innermost frame of the
    program's own code."""
    thread = gdb.selected_thread().global_num
    if thread in RUN.writing:  # the call returns
        RUN.writing.discard(thread)
        return
    RUN.writing.add(thread)
    newest = gdb.newest_frame()
    if argument(newest, 0) != 1:
        return
    RUN.end_gone()
    writer = next(program_frames(newest), None)
    if writer is None:
        RUN.add("write", signature=None, cls=None, this=None, call=None, id=None,
                frames=[], seen=[])
        return
    frames, seen = describe_frames(writer, walked=1)
    this = frame_this(writer)
    cls = None
    if this is not None:
        cls = type_name(writer.read_var("this").type.target())
    RUN.add("write", signature=frame_function(writer)[1],
            cls=cls if cls in CLASSES else None, this=this, call=RUN.call_of(writer),
            id=RUN.writer_id(writer), frames=frames, seen=seen)


class Allocation(gdb.Breakpoint):
    """operator new called from the program's own code: a record without a
    constructor begins here (its address is the value returned)."""

    @observed
    def stop(self):
        frame = gdb.newest_frame()
        if frame_place(frame.older())[0] is None:
            return False
        RUN.end_gone()
        frames, _ = describe_frames(frame.older())
        # GDB takes no new breakpoint from a stop method: the main loop
        # places the one at its return.
        RUN.allocating = (frame, RUN.add("alloc", addr=None, frames=frames))
        return True


class Allocated(gdb.FinishBreakpoint):
    """The return of an operator new watched by Allocation."""

    def __init__(self, frame, record):
        super().__init__(frame, internal=True)
        self.record = record

    @observed
    def stop(self):
        address = int(gdb.newest_frame().read_register(
            calling_convention(gdb.newest_frame())["result"]))
        self.record["addr"] = address
        if address:
            RUN.live[address] += 1
        return False


class Release(gdb.Breakpoint):
    """operator delete called from the program's own code."""

    @observed
    def stop(self):
        frame = gdb.newest_frame()
        older = frame.older()
        if frame_place(older)[0] is None:
            return False
        address = argument(frame, 0)
        if address not in RUN.live:
            return False
        RUN.end_gone()
        frames, seen = describe_frames(older)
        RUN.add("free", addr=address, frames=frames, seen=seen)
        RUN.live.pop(address, None)
        return False


def has_unnamed_arguments(symbol):
    """True when the function has parameters without a debug name."""
    params = symbol.type.fields() if symbol.type else []
    block = gdb.block_for_pc(int(symbol.value().address))
    return sum(1 for s in function_symbols(block) if s.is_argument) < len(params)


def returns_object(symbol):
    result = symbol.type.target().strip_typedefs() if symbol.type else None
    return result is not None and result.code == gdb.TYPE_CODE_STRUCT


def after_prologue(symbol, start):
    """Where the function's parameters can be read by name: the address GDB
    places a breakpoint on the function at, inside this very function."""
    probe = gdb.Breakpoint(function=symbol.name, internal=True)
    try:
        block = gdb.block_for_pc(start)
        return next(location.address for location in probe.locations
                    if function_block(location.address).start == block.start)
    except (StopIteration, gdb.error, AttributeError) as error:
        raise ObserverError("cannot place a breakpoint in %s (%s:%d)"
                            % (symbol.name, symbol_file(symbol), symbol.line)) from error
    finally:
        probe.delete()


def set_breakpoints(functions):
    """The breakpoints of every run; returns the classes without
    constructors."""
    with_members = set()
    for start, symbol in sorted(functions.items()):
        found = special_kind(symbol)
        if found is None:
            continue
        cls, kind = found
        with_members.add(cls)
        info = {"signature": symbol.name, "cls": cls, "kind": kind,
                "implicit": is_implicit(symbol)}
        # A parameter without a name (the compiler's own copy constructor
        # and assignment) is read from its register at the first
        # instruction. Not for a function that returns an object by value:
        # its hidden result pointer would take the first register.
        at_entry = has_unnamed_arguments(symbol) and not returns_object(symbol)
        Tracked(info, at_entry, start if at_entry else after_prologue(symbol, start))
    gdb.execute("catch syscall write writev", to_string=True)
    trivial = sorted(name for name in CLASSES if name not in with_members)
    if trivial:
        # A class without constructors (a plain record) is seen only where
        # new gives it storage and delete takes it back.
        gdb.execute("set breakpoint pending on")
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
    gdb.execute("set environment LD_PRELOAD=%s" % CONFIG["preload"])

    def on_exit(event):
        RUN.exited = "exit code %s" % getattr(event, "exit_code", None)

    def on_stop(event):
        RUN.signalled = isinstance(event, gdb.SignalEvent)

    gdb.events.exited.connect(on_exit)
    gdb.events.stop.connect(on_stop)
    # One run after the other, on the breakpoints set once: GDB starts the
    # program at the same addresses each time.
    for number, files in enumerate(CONFIG["runs"]):
        RUN = Run(files)
        try:
            status, detail = run_once(files["stdin"], number == 0)
        except Exception as error:  # pylint: disable=broad-except
            status, detail = "observer-error", describe_error(error)
        write_log(RUN, status, detail)
        if status in ("cannot-trace", "observer-error"):
            return


def run_once(stdin, first):
    """Runs the program on stdin: the status of the run and its detail."""
    # starti stops at the first instruction, once the executable is mapped
    # and relocated but before any of its code (static initialisers
    # included) has run: the breakpoints are set at their final addresses.
    command = "starti < %s > %s" % (shlex.quote(stdin), shlex.quote(RUN.stdout))
    try:
        gdb.execute(command, to_string=True)
    except gdb.error as error:
        return "cannot-trace", str(error).strip().splitlines()[-1]
    if gdb.selected_inferior().pid == 0:
        return "cannot-trace", "the program did not start under GDB"
    if first:
        functions = program_functions(gdb.selected_inferior().progspace.filename)
        CLASSES.update(find_classes(functions))
        HEADS.update((info["file"], info["line"]) for info in CLASSES.values())
        TRIVIAL.extend(set_breakpoints(functions))
    try:
        gdb.execute("continue", to_string=True)
        while gdb.selected_inferior().pid != 0:
            # The stop was at operator new, a signal or a write system call.
            if RUN.allocating is not None:
                Allocated(*RUN.allocating)
                RUN.allocating = None
            elif not RUN.signalled and not RUN.failure:
                on_write()
            if RUN.failure:
                gdb.execute("kill", to_string=True)
                break
            gdb.execute("continue", to_string=True)
    except gdb.error as error:
        return "error", str(error).strip()
    finally:
        RUN.end_all()
    if RUN.failure:
        return "observer-error", RUN.failure
    if RUN.exited is None:
        return "error", "the program did not run to its end"
    return "ok", RUN.exited


main()
