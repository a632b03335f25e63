"""What a program prints: running it on an input, reading and writing its
output files byte for byte, and comparing texts as every check of this
folder compares them."""

import collections
import difflib
import os
import re
import subprocess
from pathlib import Path

FAILED = 1
DIFF_LINES_SHOWN = 40
ROOT = Path(__file__).resolve().parent.parent


def as_text(data):
    """Bytes a program wrote, as text: a Windows line end counts as one LF,
    once only, so that a stray carriage return written before a line end
    (\\r\\r\\n) is still seen."""
    return data.decode("utf-8", errors="surrogateescape").replace("\r\n", "\n")


def comparable(text):
    """A text that compares the same on every platform: the NaN spellings of
    the common runtimes ("nan", "-nan", "nan(ind)", "-nan(ind)") count as
    one. Nothing else is touched."""
    return re.sub(r"-?nan(\(ind\))?", "nan", text)


def read_text(path):
    return as_text(Path(path).read_bytes())


def write_text(path, text):
    """Writes a text back as the very bytes it was read from."""
    Path(path).write_bytes(text.encode("utf-8", errors="surrogateescape"))


def write_or_remove(path, text):
    """Writes text to path (removes it for None); True when that changed it."""
    path = Path(path)
    before = read_text(path) if path.exists() else None
    if text == before:
        return False
    if text is None:
        path.unlink()
    else:
        write_text(path, text)
    return True


def shown_path(path):
    """A path as a reader finds it: from the repository's root."""
    path = Path(path).resolve()
    try:
        return str(path.relative_to(ROOT))
    except ValueError:
        return str(path)


def short_diff(expected, actual, expected_name, actual_name):
    """A diff to show on a failure: expected first, then actual, cut short.
    A carriage return and a missing last end-of-line are made visible."""
    def lines(text):
        return [line.replace("\r", "<CR>") + "\n" for line in text.split("\n")[:-1]] + (
            [text.rsplit("\n", 1)[-1] + "<no end-of-line>\n"] if not text.endswith("\n") else [])
    diff = list(difflib.unified_diff(lines(expected), lines(actual), f"{expected_name} (expected)",
                                     f"{actual_name} (actual)", n=2))
    if len(diff) > DIFF_LINES_SHOWN:
        diff = diff[:DIFF_LINES_SHOWN] + [f"... ({len(diff) - DIFF_LINES_SHOWN} more lines)\n"]
    return "".join(line if line.endswith("\n") else line + "\n" for line in diff).rstrip("\n")


def changes(expected, actual, expected_name, actual_name):
    """A diff without context, each change shown once with the lines of
    the expected text where it stands: a change that a program makes at
    every place alike reads in a few lines."""
    old, new = expected.split("\n"), actual.split("\n")
    found = {}  # (lines removed, lines added) -> where, in the expected text
    matcher = difflib.SequenceMatcher(a=old, b=new, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag != "equal":
            found.setdefault((tuple(old[i1:i2]), tuple(new[j1:j2])), []).append(str(i1 + 1))
    out = [f"--- {expected_name} (expected)", f"+++ {actual_name} (actual)"]
    for (removed, added), where in found.items():
        out.append(f"@@ line{'s' * (len(where) > 1)} {', '.join(where)} @@")
        out += ["-" + line for line in removed] + ["+" + line for line in added]
    return "\n".join(out)


def compare(expected_path, actual, what):
    """None when the text equals the file, else the failure to report."""
    expected = read_text(expected_path)
    if comparable(expected) == comparable(actual):
        return None
    return (f"{shown_path(expected_path)} differs from the program's {what}:\n"
            + short_diff(expected, actual, shown_path(expected_path), what))


def fail(message):
    print(f"FAILED: {message}")
    return FAILED


Run = collections.namedtuple("Run", "status output errors")


def run(command, input_path, checked=True, env=None):
    """Runs a command with a file on its standard input. When checked, the
    program named by the environment variable TRANSCRIPT_LAUNCHER (a memory
    checker), if set, is put in front."""
    checker = os.environ.get("TRANSCRIPT_LAUNCHER", "")
    launcher = [checker] if checker and checked else []
    with open(input_path, "rb") as stdin:
        done = subprocess.run(launcher + list(command), stdin=stdin, capture_output=True,
                              env=env, timeout=60, check=False)
    return Run(done.returncode, as_text(done.stdout), as_text(done.stderr))
