"""Runs a program under GDB with the observer (observer.py), once for each
input, and reads back what it saw."""

import json
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 120


class Unavailable(Exception):
    """A tool is missing: what needs it can only be skipped."""


class Failed(Exception):
    """GDB or the observer failed; the message says why."""


def observe(executable, roots, inputs, gdb, preload):
    """For each input file, the observer's log of the run (model.py reads
    it) and the bytes the program wrote. roots: the folders of the
    program's sources; gdb: GDB, or "none"; preload: unbuffered.cpp's
    library."""
    if gdb == "none":
        raise Unavailable("GDB was not found when the build was configured (Debian package gdb)")
    with tempfile.TemporaryDirectory(prefix="lifetime-") as scratch:
        runs = [{"stdin": str(stdin), "stdout": os.path.join(scratch, "%d.out" % number),
                 "log": os.path.join(scratch, "%d.json" % number)}
                for number, stdin in enumerate(inputs)]
        config = os.path.join(scratch, "config.json")
        with open(config, "w", encoding="utf-8") as out:
            json.dump({"roots": [str(root) for root in roots],
                       "preload": os.path.abspath(preload), "runs": runs}, out)
        command = [gdb, "-batch", "-nx", "-iex", "set debuginfod enabled off",
                   "-x", os.path.join(HERE, "observer.py"), str(executable)]
        try:
            done = subprocess.run(command, env=dict(os.environ, LIFETIME_OBSERVER_CONFIG=config),
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=TIMEOUT, check=False)
        except subprocess.TimeoutExpired as error:
            raise Failed("GDB did not finish within %d s" % TIMEOUT) from error
        results = []
        for run in runs:
            if not os.path.exists(run["log"]):
                text = (done.stderr + done.stdout).strip()
                raise Failed("GDB stopped before the run on %s: %s" % (
                    run["stdin"], text.splitlines()[-1] if text else "no message"))
            with open(run["log"], encoding="utf-8") as log_file:
                log = json.load(log_file)
            status_of(log, executable)
            with open(run["stdout"], "rb") as out_file:
                results.append((log, out_file.read()))
    return results


def status_of(log, executable):
    """Raises Failed unless the program ran to its end under the observer."""
    status, detail = log.get("status"), log.get("detail")
    if status == "cannot-trace":
        raise Failed("GDB cannot trace %s (ptrace refused?): %s" % (executable, detail))
    if status == "observer-error":
        raise Failed("the observer (observer.py) failed on %s: %s" % (executable, detail))
    if status != "ok":
        raise Failed("%s did not run to its end under GDB: %s" % (executable, detail))
