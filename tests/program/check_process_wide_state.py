#!/usr/bin/env python3
"""The state that the threads of one command-line run share (--jobs).

Each thread of a run over many images runs the system on a machine of its
own, so every variable of the engine's libraries that a run writes is
thread_local. This reads the object files of those libraries (objdump -t)
and fails on any writable variable outside thread-local storage that is not
one of the few the process has once, named below with the reason. A new
global of the DOS services, the FAT driver or the fill operations then
fails here rather than as a rare race between two images. The program's
own layer keeps no state at file scope at all, not even per thread: what
a run over the line or one image finds belongs to an object of that run.

Usage: check_process_wide_state.py BUILD_DIR
"""
import subprocess
import sys
from pathlib import Path

LIBRARIES = ["pc", "dos", "disk", "protect", "batch", "program"]
# Libraries whose thread-local variables count as well.
NO_THREAD_LOCALS = ["program"]

# Process-wide on purpose, with the reason.
PROCESS_WIDE = {
    # The process's machine, which threads without one of their own see:
    # the terminal's painter thread reads the screen from it.
    "ProcessHost": "pc",
    "ProcessMemory": "pc",
    "ProcessVideo": "pc",
    # Signals are the process's: the handlers note them for every thread.
    "NotedSignal": "batch",
    "NotedCount": "batch",
    "Installed": "batch",
    "PreviousEnding": "batch",
    "PreviousFileSizeAction": "batch",
}


def writable_objects(archive, thread_locals_too=False):
    table = subprocess.run(["objdump", "-t", str(archive)], capture_output=True, text=True,
                           check=True).stdout
    found = []
    for line in table.splitlines():
        fields = line.split()
        section = next((f for f in fields if f.startswith(".")), "")
        # objdump gives a thread-local variable no object flag.
        if thread_locals_too and len(fields) >= 5 and section.startswith((".tbss", ".tdata")):
            found.append(fields[-1])
            continue
        if len(fields) < 6 or " O " not in line:
            continue
        writable = section in (".bss", ".data") or section.startswith((".bss.", ".data."))
        if not writable or section.startswith(".data.rel.ro") or "DW.ref." in line:
            continue
        found.append(fields[-1])
    if not found:
        return []
    names = subprocess.run(["c++filt"], input="\n".join(found), capture_output=True, text=True,
                           check=True).stdout.split("\n")
    return [name.replace("(anonymous namespace)::", "") for name in names if name]


def main():
    build = Path(sys.argv[1])
    failures = []
    checked = 0
    for library in LIBRARIES:
        archive = build / f"libzelbor_{library}.a"
        if not archive.exists():
            failures.append(f"{archive}: not built")
            continue
        checked += 1
        for name in writable_objects(archive, library in NO_THREAD_LOCALS):
            if PROCESS_WIDE.get(name) != library:
                failures.append(f"{library}: {name}")
    if checked == 0:
        failures.append("no library found")
    if failures:
        print("Writable state outside thread-local storage; make it thread_local (each thread of "
              "--jobs runs the system on a machine of its own), or name it in "
              f"{Path(__file__).name} with the reason it is the process's:", file=sys.stderr)
        for failure in failures:
            print("  " + failure, file=sys.stderr)
        return 1
    print(f"{checked} libraries: only the process-wide state named here is shared")
    return 0


if __name__ == "__main__":
    sys.exit(main())
