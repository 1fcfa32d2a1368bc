#!/usr/bin/env python3
"""Checks that the program's code keeps to its layers.

Every source file of the program belongs to exactly one layer, and may use
only its own layer and the layers that layer is allowed to use (the table
below, which the README's "Layers" line states in words). Two views are
checked: the #include lines of the sources, and, given a build directory,
the linker's view (which module's object files define the symbols that
another module's object files need), which also catches a use through a
declaration that lives in someone else's header. Neither view may hold a
circle between modules (a module is a .h/.cpp pair).

usage: check-layers.py [--build DIR]
Exit code 0 when everything keeps to the rules, 1 with one line per fault.
"""
import argparse
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (layer, path prefixes or exact paths, layers it may use), lowest first.
LAYERS = [
    ("types", ["platform/types.", "platform/cp437.h", "platform/dos_codes.h"], []),
    ("pc", ["platform/pc/"], ["types"]),
    ("disk", ["platform/disk/"], ["types"]),
    ("services", ["platform/console.", "platform/dos_console.", "platform/dos_services.",
                  "platform/interrupts.", "platform/program_exit."], ["types", "pc", "disk"]),
    ("screen", ["screen/"], ["types", "pc", "services"]),
    ("input", ["input/"], ["types", "pc", "services"]),
    ("window_kit", ["platform/window_kit."], ["types", "pc", "services", "screen"]),
    ("dialogs", ["dialogs/"], ["types", "pc", "services", "screen", "input", "window_kit"]),
    ("protect", ["protect/"],
     ["types", "pc", "services", "screen", "input", "window_kit", "dialogs"]),
    # The terminal's bytes as the PC's keys, for the terminal front end.
    ("keys", ["platform/keys/"], ["types", "pc"]),
    # The front ends drive the machine and see nothing of the system on it.
    ("terminal", ["platform/terminal/"], ["types", "pc", "keys"]),
    ("batch", ["platform/batch/"], ["types", "pc"]),
    ("headless", ["platform/headless/"], ["types", "pc"]),
    # The program puts it all together; the headless front end is for the
    # tests only.
    ("program", ["program/"],
     ["types", "pc", "disk", "services", "screen", "input", "window_kit", "dialogs", "protect",
      "terminal", "batch"]),
]
ALLOWED = {name: set(uses) for name, _, uses in LAYERS}
SOURCE_DIRS = ["platform", "screen", "input", "dialogs", "protect", "program"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    for name, prefixes, _ in LAYERS:
        for prefix in prefixes:
            if path == prefix or path.startswith(prefix):
                return name
    return None


def module_of(path):
    return os.path.splitext(path)[0]


def source_files():
    files = []
    for top in SOURCE_DIRS:
        for directory, _, names in os.walk(os.path.join(ROOT, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    files.append(os.path.relpath(os.path.join(directory, name), ROOT))
    return sorted(files)


def find_circles(edges):
    """The strongly connected components of more than one module (Tarjan)."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    circles = []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                circles.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return circles


def check_edges(kind, edges, faults):
    for source, targets in sorted(edges.items()):
        for target, why in sorted(targets.items()):
            source_layer = layer_of(source + ".cpp") or layer_of(source + ".h")
            target_layer = layer_of(target + ".cpp") or layer_of(target + ".h")
            if source_layer == target_layer:
                continue
            if target_layer not in ALLOWED[source_layer]:
                faults.append(f"{kind}: {source} ({source_layer}) uses {target} "
                              f"({target_layer}): {why}")
    for circle in find_circles({s: set(t) for s, t in edges.items()}):
        faults.append(f"{kind}: circle between modules: {' <-> '.join(circle)}")


def include_edges(files, faults):
    edges = {}
    for path in files:
        if layer_of(path) is None:
            faults.append(f"{path}: belongs to no layer (add it to scripts/check-layers.py)")
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if not os.path.exists(os.path.join(ROOT, target)):
                    continue  # generated (the version header) or a system header
                if layer_of(target) is None:
                    faults.append(f"{path}:{number}: includes {target}, which is not "
                                  "part of the program")
                    continue
                if module_of(target) != module_of(path):
                    edges.setdefault(module_of(path), {})[module_of(target)] = \
                        f"{path}:{number} includes {target}"
    return edges


def symbol_edges(build, files, faults):
    """Module -> module edges from the object files: who needs whose symbols."""
    # The compile commands name each source's object file, so objects left
    # over from an older layout in the same build directory play no part.
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        compiled = json.load(commands)
    object_of = {}
    for command in compiled:
        source = os.path.relpath(os.path.join(command["directory"], command["file"]), ROOT)
        output = command.get("output")
        if not output:
            match = re.search(r"(?:^|\s)-o\s+(\S+)", command.get("command", ""))
            output = match.group(1) if match else None
        if output:
            object_of[source] = os.path.join(command["directory"], output)
    objects = {}
    for path in files:
        if not path.endswith(".cpp"):
            continue
        if path not in object_of or not os.path.exists(object_of[path]):
            faults.append(f"{path}: no object file under {build}")
            continue
        objects[path] = object_of[path]

    def symbols(obj, flags):
        result = subprocess.run(["nm", "-C", "-P"] + flags + [obj], capture_output=True,
                                text=True, check=True)
        for line in result.stdout.splitlines():
            # "name type [value [size]]"; demangled names hold blanks.
            match = re.match(r"^(.*) ([A-Za-z])(?: +\S+)*$", line.rstrip())
            if match:
                yield match.group(1), match.group(2)

    defined = {}
    for path, obj in objects.items():
        for name, kind in symbols(obj, ["--defined-only"]):
            # Strong definitions only: inline functions and templates (W, V,
            # u) are defined in every object that uses them.
            if kind in "TDBR":
                defined.setdefault(name, module_of(path))
    edges = {}
    for path, obj in objects.items():
        source = module_of(path)
        for name, kind in symbols(obj, ["-u"]):
            target = defined.get(name)
            if target and target != source:
                edges.setdefault(source, {})[target] = f"{path} needs {name}"
    return edges


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="a build directory whose object files to check")
    options = parser.parse_args()
    faults = []
    files = source_files()
    check_edges("includes", include_edges(files, faults), faults)
    if options.build:
        check_edges("symbols", symbol_edges(options.build, files, faults), faults)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(files)} files keep to their layers" +
          (" (includes and symbols)" if options.build else " (includes)"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
