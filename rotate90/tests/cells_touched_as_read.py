"""rotate90 touches a cell of its table only once it asks for it: with a size
of 16384 its cells take 1 GiB, but with its output on a file that takes 512
bytes it asks for a few cells only, and must end at once, with status 1 and
its message, its peak resident memory a small part of that 1 GiB. A program
that sets every cell before asking for the first one passes 1 GiB.

    cells_touched_as_read.py PROGRAM

An address space limit below 1 GiB cannot tell the two apart: there, making
the rows fails in both, and the size is refused. Linux only.
"""

import resource
import signal
import subprocess
import sys
import tempfile

MESSAGE = "Erreur: sortie standard non ecrite"
# Half the 1 GiB of cells: room for the page of each row that the allocator
# writes on (64 MiB in all), and for AddressSanitizer's own bookkeeping (near
# 300 MiB in all) in a sanitizer build.
PEAK_MAX_KIB = 512 * 1024


def file_of_512_bytes():
    # A write that would pass the limit fails with EFBIG instead of killing
    # the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (512, 512))


def main(program):
    with tempfile.TemporaryFile() as out:
        done = subprocess.run([program], input=b"16384\n", stdout=out, stderr=subprocess.PIPE,
                              preexec_fn=file_of_512_bytes, timeout=10, check=False)
    # The peak of the one child this script has run and waited for.
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    said = done.stderr.decode(errors="replace").strip()
    problems = []
    if done.returncode != 1 or said != MESSAGE:
        problems.append(f"status {done.returncode}, standard error {said!r}: "
                        f"expected status 1 and {MESSAGE!r}")
    if peak > PEAK_MAX_KIB:
        problems.append(f"peak resident memory {peak // 1024} MiB, more than "
                        f"{PEAK_MAX_KIB // 1024} MiB for the few cells asked for")
    if problems:
        print("\n".join(problems))
        return 1
    print(f"status 1, {said}, peak resident memory {peak // 1024} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
