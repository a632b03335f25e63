"""Experiments: the changes a guide suggests, each built in the build tree
and checked to have the effect it is recorded to have.

A program's experiments are the files of its experiments/ folder:
    NAME.patch   a change of the sources, its paths from the repository's
                 root (a/<program>/...); its first line, "# ...", says what
                 it shows
    NAME.flags   compiler flags, one a line, added to the build's own;
                 "# ..." says what it shows; "patch: OTHER" builds on
                 OTHER.patch, and the experiment OTHER is then the baseline
                 its effect is measured against
    NAME.in      its input, if not that of the first case the guide shows
    NAME.effect  generated: the hunks of `git diff --no-index -U1` of the
                 baseline's output against the changed program's; empty
                 when they are the same
    NAME.error   for a change the compiler refuses: fragments of what it
                 says, one a line
    NAME.compiler  generated: what GCC says of such a change, the paths
                 from the program's folder, as the guide shows it
    NAME.stderr  fragments of what the changed program must write on its
                 standard error (a sanitizer's report)
A fragment line may start with "GNU: " or "Clang: ", which limits it to
that compiler.

The build describes a program in a JSON file (build/<preset>/programs/
<program>.json, the program named after its folder): its folder,
executable, the work folder of its experiments, the build's
compile_commands.json and the program's targets there, the link flags and
the compiler's id.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
from pathlib import Path

import layout
from output import changes, fail, read_text, run, shown_path, write_or_remove

# What an experiment does on purpose, such as a leak or a delete through a
# base without a virtual destructor, is not held against it by a sanitizer:
# only its output is checked, unless it names the report it must give.
QUIET_SANITIZERS = "detect_leaks=0:new_delete_type_mismatch=0"
# What of a program's folder an experiment's copy leaves out: its guide
# and its tests, which its build does not read.
NOT_COPIED = ("tests", "experiments", "README.md")


class Experiment:
    def __init__(self, folder, name):
        self.folder = Path(folder)
        self.name = name
        self.path = self.folder / "experiments" / name
        self.lines = []  # the lines of NAME.flags but its comments, as the guide shows them
        self.flags = []
        self.base = None
        self.description = ""
        if self.file(".flags").exists():
            for line in read_text(self.file(".flags")).splitlines():
                line = line.strip()
                if line.startswith("#"):
                    self.description = self.description or line.lstrip("# ")
                elif line:
                    self.lines.append(line)
            for line in self.lines:
                if line.startswith("patch:"):
                    self.base = Path(line.split(":", 1)[1].strip()).stem
                else:
                    self.flags.append(line)
        if self.file(".patch").exists():
            self.description = read_text(self.file(".patch")).split("\n", 1)[0].lstrip("# ")

    def file(self, suffix):
        return self.path.with_suffix(suffix)

    def patches(self):
        own = [self.file(".patch")] if self.file(".patch").exists() else []
        return ([Experiment(self.folder, self.base).file(".patch")] if self.base else []) + own

    def source(self):
        """NAME.patch, or else NAME.flags: the file that makes the experiment."""
        return self.file(".patch") if self.file(".patch").exists() else self.file(".flags")

    def refused(self):
        return self.file(".error").exists()

    def input(self):
        """NAME.in, or else the input of the first case the guide shows."""
        if self.file(".in").exists():
            return self.file(".in")
        return layout.transcripts(self.folder) / f"{layout.first_output(self.folder)}.in"


def load_info(path):
    info = json.loads(Path(path).read_text(encoding="utf-8"))
    info["folder"], info["work"] = Path(info["folder"]), Path(info["work"])
    info["program"] = info["folder"].name
    return info


# --- Building ------------------------------------------------------------------

def git():
    """git, which applies the patches and measures their effects."""
    found = shutil.which("git")
    if found is None:
        raise SystemExit("the experiments need git (Debian package git)")
    return found


def apply_patch(patch, folder, reverse_check=False):
    """Applies a patch to a folder whose name stands for the program's
    (reverse_check: only says whether the folder already holds the change).
    None on success, else what git said."""
    # The ceiling keeps git from taking the copy for part of a repository.
    env = dict(os.environ, GIT_CEILING_DIRECTORIES=str(folder.parent))
    command = [git(), "apply", "-p2", "--whitespace=nowarn"] + (
        ["-R", "--check"] if reverse_check else []) + [str(patch)]
    done = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True, check=False)
    return None if done.returncode == 0 else done.stdout + done.stderr


def applied_in_tree(folder):
    """What to say when the sources already hold an experiment's change."""
    said = []
    for name in layout.experiment_names(folder):
        patch = Experiment(folder, name).file(".patch")
        if patch.exists() and apply_patch(patch, Path(folder), reverse_check=True) is None:
            said.append(f"The sources of {Path(folder).name} hold the change of "
                        f"{shown_path(patch)}: it was applied by hand. Undo it with "
                        f"git checkout -- {shown_path(folder)}")
    return said


def compile_lines(info):
    """The build's own compile commands of the program's sources: each as
    (arguments, source, object), the object's path absolute."""
    found = []
    for entry in json.loads(Path(info["compile_commands"]).read_text(encoding="utf-8")):
        args = entry.get("arguments") or shlex.split(entry["command"])
        obj = Path(entry["directory"], args[args.index("-o") + 1])
        if any(f"CMakeFiles/{target}.dir/" in obj.as_posix() for target in info["targets"]):
            found.append((args, Path(entry["file"]), obj))
    return found


def build(info, name, work=None):
    """Copies the program's folder into the build tree, applies the
    experiment's patches and builds the copy with the build's own compile
    commands, without optimisation, and the experiment's flags. Writes the
    outcome to WORK/NAME/result.json, and what it depends on to result.d;
    a refusal is an outcome, not a failed build step. The experiment that
    the flags build on is built beside it, in NAME.base, where the build
    has not built it (a sanitizer build builds the flag experiments only)."""
    experiment = Experiment(info["folder"], name)
    if experiment.base and work is None and built(info, experiment.base) is None:
        build(info, experiment.base, work=info["work"] / f"{name}.base")
    work = work or info["work"] / name
    if work.exists():
        shutil.rmtree(work)
    copy = work / info["program"]
    shutil.copytree(info["folder"], copy, ignore=shutil.ignore_patterns(*NOT_COPIED))
    result = {"state": "built", "said": "", "executable": ""}
    changed = set()
    for patch in experiment.patches():
        said = (f"there is no {shown_path(patch)}\n" if not patch.exists()
                else apply_patch(patch, copy))
        if said is not None:
            result.update(state="no-patch", said=f"{shown_path(patch)} does not apply:\n{said}")
            break
        changed |= set(re.findall(r"^\+\+\+ b/[^/\s]+/(\S+)", read_text(patch), re.M))
    if result["state"] == "built":
        result.update(compile_copy(info, copy, changed, experiment.flags))
    (work / "result.json").write_text(json.dumps(result, indent=1) + "\n", encoding="utf-8")
    # What the build depends on: the experiment's files and what was copied.
    copied = [p for p in info["folder"].rglob("*") if p.is_file()
              and not set(NOT_COPIED) & set(p.relative_to(info["folder"]).parts)]
    deps = [experiment.file(".flags")] if experiment.file(".flags").exists() else []
    deps += experiment.patches() + sorted(copied)
    escaped = " ".join(str(p).replace(" ", "\\ ") for p in [work / "result.json:"] + deps)
    (work / "result.d").write_text(escaped + "\n", encoding="utf-8")
    return result


def compile_copy(info, copy, changed, flags):
    """Every source of the copy compiled as the build compiles it, but
    without optimisation, which halves the time and changes nothing that
    these programs print; then linked. When neither a header nor the flags
    change, the build's own objects stand in for the sources that the patch
    leaves alone."""
    folder = str(info["folder"])
    lines = compile_lines(info)
    sources = {source.relative_to(info["folder"]).as_posix() for _, source, _ in lines}
    reuse = not flags and changed <= sources
    objects, commands = [], []
    for number, (args, source, obj) in enumerate(lines):
        relative = source.relative_to(info["folder"]).as_posix()
        if reuse and relative not in changed and obj.exists():
            objects.append(str(obj))
            continue
        out = copy / f"{number}.o"
        at = args.index("-o")
        commands.append([a.replace(folder, str(copy)) for a in args[:at] + args[at + 2:]
                         if not re.match(r"^-O[0-9sgz]?$", a)] + flags + ["-o", str(out)])
        objects.append(str(out))
    executable = copy / (info["program"] + Path(info["executable"]).suffix)
    commands.append([lines[0][0][0]] + info["link_flags"] + flags + objects + [
        "-o", str(executable)])
    for command in commands:
        # The messages in English, whatever the user's locale, as NAME.error has them.
        done = subprocess.run(command, cwd=copy, capture_output=True, text=True, check=False,
                              env=dict(os.environ, LC_ALL="C"))
        if done.returncode != 0:
            return {"state": "refused", "said": done.stdout + done.stderr}
    return {"state": "built", "said": done.stdout + done.stderr, "executable": str(executable)}


def built(info, name):
    path = info["work"] / name / "result.json"
    return json.loads(path.read_text(encoding="utf-8")) if path.exists() else None


# --- What an experiment does -----------------------------------------------------

def effect(before, after, work):
    """The hunks of `git diff --no-index -U1` of two outputs, without the
    headers and without the text git puts after a hunk's @@ line."""
    work.mkdir(parents=True, exist_ok=True)
    (work / "before").write_bytes(before.encode("utf-8", errors="surrogateescape"))
    (work / "after").write_bytes(after.encode("utf-8", errors="surrogateescape"))
    done = subprocess.run([git(), "diff", "--no-index", "--no-color", "-U1", "before", "after"],
                          cwd=work, capture_output=True, check=False)
    text = done.stdout.decode("utf-8", errors="surrogateescape")
    text = text[text.index("\n@@") + 1:] if "\n@@" in text else ""
    return re.sub(r"^(@@ [^@]* @@).*$", r"\1", text, flags=re.M)


def quiet_env():
    return dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":" + QUIET_SANITIZERS)


class Outcome:
    """What an experiment does now, beside what it is recorded to do."""

    def __init__(self, info, name):
        self.info = info
        self.experiment = Experiment(info["folder"], name)
        self.result = built(info, name)
        self.effect = self.run = self.problem = self.message = None
        self._observe()

    def _observe(self):
        experiment, result = self.experiment, self.result
        if result is None:
            self.problem = "the experiment has not been built: run the tests, which build it"
        elif result["state"] == "no-patch":
            undo = applied_in_tree(self.info["folder"])
            self.problem = result["said"] + ("\n".join(undo) if undo else (
                "The code it changes has moved or changed since it was made: make the patch "
                "again from the current sources."))
        elif result["state"] == "refused":
            if not experiment.refused():
                self.problem = "the changed program does not compile:\n" + result["said"]
                return
            self.problem = self._fragments(experiment.file(".error"), result["said"],
                                           "the compiler's message")
            if self.info["compiler_id"] == "GNU":
                copy = str(self.info["work"] / experiment.name / self.info["program"]) + "/"
                self.message = result["said"].replace(copy, "")
        elif experiment.refused():
            self.problem = (f"the changed program compiles, but {experiment.name}.error says "
                            "that the compiler refuses it")
        else:
            self._run()

    def _fragments(self, path, text, what):
        """None when the text holds every fragment of the file that applies
        to this compiler, else what it lacks."""
        compiler_id = self.info["compiler_id"]
        applied = []
        for line in read_text(path).splitlines():
            limited = re.match(r"^(GNU|Clang): (.*)$", line)
            if limited and limited.group(1) != compiler_id:
                continue
            line = limited.group(2) if limited else line
            if line:
                applied.append(line)
        if not applied:
            return f"{shown_path(path)} has no line for {compiler_id}"
        missing = [line for line in applied if line not in text]
        if missing:
            return (f"{what} lacks " + ", ".join(f'"{m}"' for m in missing)
                    + f" (from {shown_path(path)}):\n{text}")
        return None

    def baseline(self):
        if not self.experiment.base:
            return self.info["executable"]
        result = built(self.info, f"{self.experiment.name}.base") or built(
            self.info, self.experiment.base)
        if result is None or result["state"] != "built":
            self.problem = f"the experiment it builds on, {self.experiment.base}, is not built"
            return None
        return result["executable"]

    def _run(self):
        stdin = self.experiment.input()
        baseline = self.baseline()
        if baseline is None:
            return
        reports = self.experiment.file(".stderr")
        before = run([baseline], stdin, checked=False, env=quiet_env())
        self.run = run([self.result["executable"]], stdin, checked=False,
                       env=None if reports.exists() else quiet_env())
        self.effect = effect(before.output, self.run.output,
                             self.info["work"] / self.experiment.name)
        if reports.exists():
            self.problem = self._fragments(reports, self.run.errors, "its standard error")
        elif self.run.status != 0:
            self.problem = f"the changed program ended with status {self.run.status}:\n{self.run.errors}"

    def failure(self):
        """None when the experiment does what it is recorded to do, else why not."""
        if self.problem:
            return self.problem
        if self.message is not None:
            recorded, now, what = self.experiment.file(".compiler"), self.message, "message"
        elif self.effect is not None:
            recorded, now, what = self.experiment.file(".effect"), self.effect, "effect"
        else:
            return None
        if not recorded.exists():
            return f"{shown_path(recorded)} is missing: record it with the accept command"
        if read_text(recorded) == now:
            return None
        # One diff, of what the guide shows against what the change does now.
        return (f"its {what} is not the one that {shown_path(recorded)} records (and the guide "
                f"shows):\n" + changes(read_text(recorded), now, shown_path(recorded), "now")
                + "\nIf the sources changed on purpose, run the accept command; otherwise the "
                "change broke what this experiment shows: mend it.")

def check(info, name):
    problem = Outcome(info, name).failure()
    if problem:
        return fail(f"experiment {info['program']}/{name}: {problem}")
    print(f"experiment {info['program']}/{name}: as recorded")
    return 0


def try_one(info, name):
    outcome = Outcome(info, name)
    print(f"{info['program']}/{name}: {outcome.experiment.description}")
    state = outcome.result["state"] if outcome.result else None
    if state in ("built", "refused"):
        print(f"The changed copy is in {info['work'] / name / info['program']}")
    if state == "refused" and outcome.experiment.refused():
        print("The compiler refuses the change:\n" + (outcome.message or outcome.result["said"]))
    elif outcome.effect is not None:
        print("How the output changes (- before the change, + after it):\n" + outcome.effect
              if outcome.effect else "The output is the same.", end="" if outcome.effect else "\n")
        if outcome.run.errors:
            print("Standard error:\n" + outcome.run.errors, end="")
    problem = outcome.failure()
    return fail(f"this is not what the experiment is recorded to do: {problem}") if problem else 0


def list_all(infos):
    print("Run one with: cmake --build --preset <preset> --target try-<program>-<experiment>")
    for info in infos:
        for name in layout.experiment_names(info["folder"]):
            print(f"  try-{info['program']}-{name}\n"
                  f"      {Experiment(info['folder'], name).description}")
    return 0


def accept(info):
    """Rewrites every effect; returns the files changed and the problems."""
    changed, problems = [], []
    for name in layout.experiment_names(info["folder"]):
        outcome = Outcome(info, name)
        for suffix, text in ((".effect", outcome.effect), (".compiler", outcome.message)):
            if text is not None and write_or_remove(outcome.experiment.file(suffix), text):
                changed.append(shown_path(outcome.experiment.file(suffix)))
        if outcome.problem:
            problems.append(f"{shown_path(outcome.experiment.source())}:1: {outcome.problem}")
    return changed, problems

