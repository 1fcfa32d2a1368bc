#!/usr/bin/env python3
"""Checks that the program's code keeps to its layers.

Each layer is one folder and one library. Its table is what CMake declares
(the zelbor_layer() calls in CMakeLists.txt, cmake/layers.cmake), which
CMake writes into the build tree as layers.json: this script reads it from
there. Every source file of the checked folders belongs to exactly one
layer, and may use only its own layer and the layers that layer names.
Two views are checked: the #include lines of the sources, and the linker's
view (which module's object files define the symbols that another module's
object files need), which also catches a use through a declaration that
lives in someone else's header. Neither view may hold a circle between
modules (a module is a .h/.cpp pair). The README shows the table between
two marker lines, as --readme writes it; a README whose table differs is a
fault too.

usage: check-layers.py --build DIR [--source DIR] [--readme]
Exit code 0 when everything keeps to the rules, 1 with one line per fault.
With --readme, the README's table is written anew instead.
"""
import argparse
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
README_BEGIN = ("<!-- The layers, lowest first: scripts/check-layers.py --readme writes this "
                "table from the zelbor_layer() calls in CMakeLists.txt. -->")
README_END = "<!-- End of the layers. -->"


class Table:
    """The layers as the build declared them, lowest first."""

    def __init__(self, layers):
        self.layers = layers
        self.allowed = {layer["name"]: set(layer["uses"]) for layer in layers}
        self.by_folder = {layer["folder"]: layer["name"] for layer in layers}
        self.built = {layer["name"] for layer in layers if layer["built"]}

    def layer_of(self, path):
        """The layer whose folder holds the file itself, not a folder below it."""
        return self.by_folder.get(os.path.dirname(path))

    def checked_folders(self):
        """Every layer's folder with all below it, and the folders above
        them, whose own files would belong to no layer (platform/'s top)."""
        whole = set()
        own_files_only = set()
        for layer in self.layers:
            folder = layer["folder"]
            whole.add(folder)
            parent = os.path.dirname(folder)
            while parent:
                own_files_only.add(parent)
                parent = os.path.dirname(parent)
        return sorted(whole), sorted(own_files_only - whole)


def read_table(build, faults):
    path = os.path.join(build, "layers.json")
    try:
        with open(path, encoding="utf-8") as table:
            layers = json.load(table)["layers"]
    except (OSError, ValueError, KeyError) as error:
        faults.append(f"{path}: no table of the layers ({error}); configure {build} with CMake")
        return None
    seen = set()
    for layer in layers:
        for used in layer["uses"]:
            if used not in seen:
                faults.append(f"{path}: {layer['name']} uses {used}, which is not below it")
        seen.add(layer["name"])
    return Table(layers)


def readme_table(table):
    """The README's copy of the table, Markdown between the two markers."""
    lines = [README_BEGIN,
             "",
             "| folder | layer | what it holds | may use |",
             "|---|---|---|---|"]
    for layer in table.layers:
        uses = ", ".join(layer["uses"]) or "nothing"
        about = layer["about"].replace("|", "\\|")
        lines.append(f"| `{layer['folder']}/` | {layer['name']} | {about} | {uses} |")
    lines += ["", README_END]
    return "\n".join(lines) + "\n"


def readme_block(text):
    """(start, end) of the block from the first marker to the end of the
    last one's line, or None when the README lacks either."""
    start = text.find(README_BEGIN)
    end = text.find(README_END, start + 1) if start >= 0 else -1
    if start < 0 or end < 0:
        return None
    end += len(README_END)
    if text[end:end + 1] == "\n":
        end += 1
    return start, end


def check_readme(source, table, build, faults):
    path = os.path.join(source, "README.md")
    with open(path, encoding="utf-8") as readme:
        text = readme.read()
    block = readme_block(text)
    if block is None:
        faults.append("README.md: the two marker lines of the layer table are missing")
    elif text[block[0]:block[1]] != readme_table(table):
        faults.append("README.md: its layer table is not what CMakeLists.txt declares; "
                      f"scripts/check-layers.py --build {build} --readme writes it anew")


def write_readme(source, table):
    path = os.path.join(source, "README.md")
    with open(path, encoding="utf-8") as readme:
        text = readme.read()
    block = readme_block(text)
    if block is None:
        print("README.md: the two marker lines of the layer table are missing; put them "
              "where the table belongs:\n" + README_BEGIN + "\n" + README_END)
        return 1
    text = text[:block[0]] + readme_table(table) + text[block[1]:]
    with open(path, "w", encoding="utf-8") as readme:
        readme.write(text)
    print("README.md: the layer table written")
    return 0


def module_of(path):
    return os.path.splitext(path)[0]


def source_files(source, table):
    files = set()
    whole, own_files_only = table.checked_folders()
    for folder in whole:
        for directory, _, names in os.walk(os.path.join(source, folder)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    files.add(os.path.relpath(os.path.join(directory, name), source))
    for folder in own_files_only:
        for name in os.listdir(os.path.join(source, folder)):
            if name.endswith((".h", ".cpp")) and os.path.isfile(os.path.join(source, folder, name)):
                files.add(os.path.join(folder, name))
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


def check_edges(kind, table, edges, faults):
    for source, targets in sorted(edges.items()):
        for target, why in sorted(targets.items()):
            source_layer = table.layer_of(source + ".cpp")
            target_layer = table.layer_of(target + ".cpp")
            if source_layer == target_layer:
                continue
            if target_layer not in table.allowed[source_layer]:
                faults.append(f"{kind}: {source} ({source_layer}) uses {target} "
                              f"({target_layer}): {why}")
    for circle in find_circles({s: set(t) for s, t in edges.items()}):
        faults.append(f"{kind}: circle between modules: {' <-> '.join(circle)}")


def include_edges(source, table, files, faults):
    edges = {}
    for path in files:
        if table.layer_of(path) is None:
            faults.append(f"{path}: belongs to no layer: each layer is one folder "
                          "(zelbor_layer() in CMakeLists.txt)")
            continue
        with open(os.path.join(source, path), encoding="utf-8") as lines:
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if not os.path.exists(os.path.join(source, target)):
                    continue  # generated (the version header) or a system header
                if table.layer_of(target) is None:
                    faults.append(f"{path}:{number}: includes {target}, which is in no layer")
                    continue
                if module_of(target) != module_of(path):
                    edges.setdefault(module_of(path), {})[module_of(target)] = \
                        f"{path}:{number} includes {target}"
    return edges


def symbol_edges(source, build, table, files, faults):
    """Module -> module edges from the object files: who needs whose symbols."""
    # The compile commands name each source's object file, so objects left
    # over from an older layout in the same build directory play no part.
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        compiled = json.load(commands)
    object_of = {}
    for command in compiled:
        path = os.path.relpath(os.path.join(command["directory"], command["file"]), source)
        output = command.get("output")
        if not output:
            match = re.search(r"(?:^|\s)-o\s+(\S+)", command.get("command", ""))
            output = match.group(1) if match else None
        if output:
            object_of[path] = os.path.join(command["directory"], output)
    objects = {}
    for path in files:
        # A layer that this build leaves out has no objects to look at; its
        # includes are checked all the same.
        if not path.endswith(".cpp") or table.layer_of(path) not in table.built:
            continue
        if path not in object_of or not os.path.exists(object_of[path]):
            faults.append(f"{path}: no object file under {build}")
            continue
        objects[path] = object_of[path]

    def symbols(obj, flags):
        # Mangled names, which hold no blanks: "name type [value [size]]".
        # (Demangled ones do, and a value or size such as "d" would pass
        # for the type.)
        result = subprocess.run(["nm", "-P"] + flags + [obj], capture_output=True,
                                text=True, check=True)
        for line in result.stdout.splitlines():
            fields = line.split()
            if len(fields) >= 2:
                yield fields[0], fields[1]

    defined = {}
    for path, obj in objects.items():
        for name, kind in symbols(obj, ["--defined-only"]):
            # Strong definitions only: inline functions and templates (W, V,
            # u) are defined in every object that uses them.
            if kind in "TDBR":
                defined.setdefault(name, module_of(path))
    needs = {}
    for path, obj in objects.items():
        user = module_of(path)
        for name, kind in symbols(obj, ["-u"]):
            target = defined.get(name)
            if target and target != user:
                needs.setdefault(user, {})[target] = (path, name)
    # The names as the code writes them, for the faults' lines.
    names = sorted({name for targets in needs.values() for _, name in targets.values()})
    demangled = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True,
                               text=True, check=True).stdout.splitlines()
    readable = dict(zip(names, demangled))
    edges = {}
    for user, targets in needs.items():
        for target, (path, name) in targets.items():
            edges.setdefault(user, {})[target] = f"{path} needs {readable.get(name, name)}"
    return edges


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True,
                        help="a configured build directory: its table of the layers, its objects")
    parser.add_argument("--source", default=ROOT, help="the source tree (this script's own)")
    parser.add_argument("--readme", action="store_true",
                        help="write the README's layer table anew instead of checking")
    options = parser.parse_args()
    source = os.path.abspath(options.source)
    build = os.path.abspath(options.build)
    faults = []
    table = read_table(build, faults)
    if table is None or (faults and options.readme):
        for fault in faults:
            print(fault)
        return 1
    if options.readme:
        return write_readme(source, table)
    files = source_files(source, table)
    check_edges("includes", table, include_edges(source, table, files, faults), faults)
    check_edges("symbols", table, symbol_edges(source, build, table, files, faults), faults)
    check_readme(source, table, options.build, faults)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(files)} files keep to their {len(table.layers)} layers (includes and symbols); "
          "the README shows the layers as declared")
    return 0


if __name__ == "__main__":
    sys.exit(main())
