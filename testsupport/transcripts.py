"""Golden transcripts: a program's exact output on a fixed input.

A program's cases are the files of its tests/transcripts/ folder:
    NAME.in      fed to the program's standard input
    NAME.out     its exact standard output (written by accept)
    NAME.err     its exact standard error, when it writes one (accept)
    NAME.status  its exit status, when it is not 0 (accept)
Outputs are compared as output.comparable() has it: a Windows line end
counts as one LF, and the NaN spellings of the common runtimes as one.
"""

import difflib
import os
import signal
import subprocess
import tempfile
from pathlib import Path

import experiments
from layout import cases
from output import as_text, compare, fail, read_text, run, shown_path, write_or_remove


def expected_status(case):
    status_file = Path(f"{case}.status")
    return int(status_file.read_text().strip()) if status_file.exists() else 0


def check_transcript(case, command):
    result = run(command, f"{case}.in")
    problems = [compare(f"{case}.out", result.output, "standard output")]
    if Path(f"{case}.err").exists():
        problems.append(compare(f"{case}.err", result.errors, "standard error"))
    elif result.errors:
        # Shown, not judged: sanitizers and launchers report here.
        print(f"standard error:\n{result.errors}")
    if result.status != expected_status(case):
        problems.append(f"exit status {result.status}, expected {expected_status(case)}")
    problems = [problem for problem in problems if problem]
    if problems:
        problems += experiments.applied_in_tree(Path(case).parent.parent.parent)
        return fail("\n".join(problems))
    print(f"{shown_path(case + '.out')}: the same")
    return 0


def succeeding_case(folder):
    """The first case that succeeds in silence: no .status, no .err."""
    for case in cases(folder):
        if not Path(f"{case}.status").exists() and not Path(f"{case}.err").exists():
            return case
    return None


def check_write_error(folder, command):
    """A program whose standard output cannot be written must say so on its
    standard error and end with status 1 (an exit, not a crash), whichever
    of its writes fails. It runs on the folder's first case that succeeds,
    with its standard output on /dev/full (every write fails), closed, and
    on a file that takes all but the last byte of its output (only the last
    write fails: a check made before the last lines are written misses
    it). The same case, written normally, must succeed in silence, so that
    nothing but the failed write can explain the failure. Linux only."""
    import resource  # pylint: disable=import-outside-toplevel  # POSIX only
    case = succeeding_case(folder)
    if case is None:
        return fail(f"{shown_path(folder)} has no case that succeeds in silence")
    with open(f"{case}.in", "rb") as stdin:
        normal = subprocess.run(list(command), stdin=stdin, capture_output=True,
                                timeout=60, check=False)
    whole = normal.stdout
    if normal.returncode != 0 or normal.stderr or not whole:
        return fail(f"{shown_path(case + '.in')} is not a case that succeeds and writes: status "
                    f"{normal.returncode}, standard error {as_text(normal.stderr)!r}, "
                    f"{len(whole)} bytes of output")
    room = len(whole) - 1

    def closed():
        os.close(1)

    def all_but_the_last_byte():
        # The write that would pass the limit fails with EFBIG instead of
        # killing the process.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (room, room))

    problems = []
    for where, stdout, before in (
            ("on /dev/full", "/dev/full", None),
            ("closed", os.devnull, closed),
            (f"on a file that takes {room} of its {len(whole)} bytes", None, all_but_the_last_byte)):
        with open(f"{case}.in", "rb") as stdin, \
                (open(stdout, "wb") if stdout else tempfile.TemporaryFile()) as out:
            done = subprocess.run(list(command), stdin=stdin, stdout=out, stderr=subprocess.PIPE,
                                  preexec_fn=before, timeout=60, check=False)
            out.seek(0)
            kept = out.read() if stdout is None else None
        said = as_text(done.stderr).strip()
        if done.returncode != 1 or not said:
            problems.append(f"with its standard output {where}, the program ended with status "
                            f"{done.returncode} and wrote {said!r} on its standard error")
        elif kept is not None and kept != whole[:room]:
            problems.append(f"with its standard output {where}, the file holds "
                            f"{len(kept)} bytes that are not the first {room} of its output")
        else:
            print(f"standard output {where}: status {done.returncode}, {said}")
    return fail("\n".join(problems)) if problems else 0


class Accepted:
    """What accept rewrote, and the lines that the program no longer writes,
    each with the line it writes in its place (None if none)."""

    def __init__(self):
        self.changed = []
        self.written = set()  # every line the program writes now
        self.gone = {}  # a line no longer written -> its replacement, or None


def accept(folder, command):
    """Rewrites every case's generated files from what the program does now."""
    accepted = Accepted()
    before = set()
    for case in cases(folder):
        # The last commit's output too, so that an accept run twice still
        # knows the lines of before the change.
        old = [read_text(f"{case}.out").splitlines() if Path(f"{case}.out").exists() else [],
               committed(f"{case}.out").splitlines()]
        result = run(command, f"{case}.in", checked=False)
        new = result.output.splitlines()
        accepted.written.update(new)
        for lines in old:
            before.update(lines)
            replaced(lines, new, accepted.gone)
        files = {".out": result.output, ".err": result.errors or None,
                 ".status": f"{result.status}\n" if result.status else None}
        for suffix, text in files.items():
            if write_or_remove(Path(case + suffix), text):
                accepted.changed.append(shown_path(case + suffix))
    accepted.gone = {line: now for line, now in accepted.gone.items()
                     if line in before - accepted.written}
    return accepted


def replaced(old, new, gone):
    """Notes in gone the lines of old that new writes otherwise: a line
    replaced one for one keeps its replacement."""
    matcher = difflib.SequenceMatcher(a=old, b=new, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag in ("replace", "delete"):
            for k in range(i1, i2):
                now = new[j1 + k - i1] if tag == "replace" and i2 - i1 == j2 - j1 else None
                gone[old[k]] = gone.get(old[k]) or now


def committed(path):
    """The file as the last commit has it, so that an accept run twice still
    knows the lines of before the change; empty without git."""
    try:
        done = subprocess.run(["git", "show", f"HEAD:./{Path(path).name}"],
                              cwd=Path(path).parent, capture_output=True, check=False)
    except OSError:
        return ""
    return as_text(done.stdout) if done.returncode == 0 else ""
