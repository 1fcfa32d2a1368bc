#!/usr/bin/env python3
"""The layer checker finds what it is there for.

Each test makes a small tree of two layers (lib/low, and lib/high above
it), declares them with the program's own cmake/layers.cmake, configures
and builds it with CMake and the build's compiler, plants one fault and
runs scripts/check-layers.py on it. CMAKE, CMAKE_GENERATOR,
CMAKE_MAKE_PROGRAM and CXX come from the build that runs the test.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(SOURCE, "scripts", "check-layers.py")
LAYERS_CMAKE = os.path.join(SOURCE, "cmake", "layers.cmake")

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(tree LANGUAGES CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
option(WITH_HIGH "" ON)
include({layers})
zelbor_layer(zelbor_low FOLDER lib/low ABOUT "{low_about}")
zelbor_layer(zelbor_high FOLDER lib/high USES zelbor_low BUILT_IF ${{WITH_HIGH}}
  ABOUT "the upper layer, | in a table cell; with a semicolon")
zelbor_write_layer_table()
"""

FILES = {
    "lib/low/count.h": "#pragma once\nint LowCount();\n",
    "lib/low/count.cpp": '#include "lib/low/count.h"\nint LowCount() { return 2; }\n',
    "lib/high/total.h": "#pragma once\nint HighTotal();\n",
    "lib/high/total.cpp": ('#include "lib/high/total.h"\n#include "lib/low/count.h"\n'
                           "int HighTotal() { return LowCount() + 1; }\n"),
    "README.md": ("# tree\n\nThe layers:\n\n"
                  "<!-- The layers, lowest first: scripts/check-layers.py --readme writes this "
                  "table from the zelbor_layer() calls in CMakeLists.txt. -->\n"
                  "<!-- End of the layers. -->\n\nThe end.\n"),
}


class Tree:
    def __init__(self, root):
        self.root = root
        self.source = os.path.join(root, "source")
        self.build_dir = os.path.join(root, "build")
        self.low_about = "the lower layer"
        self.project = PROJECT
        for path, text in FILES.items():
            self.write(path, text)

    def write(self, path, text):
        full = os.path.join(self.source, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as file:
            file.write(text)

    def read(self, path):
        with open(os.path.join(self.source, path), encoding="utf-8") as file:
            return file.read()

    def configure(self, *options, expect_failure=False):
        self.write("CMakeLists.txt",
                   self.project.format(layers=LAYERS_CMAKE, low_about=self.low_about))
        command = [os.environ.get("CMAKE", "cmake"), "-S", self.source, "-B", self.build_dir,
                   f"-DCMAKE_CXX_COMPILER={os.environ.get('CXX', 'c++')}", *options]
        if os.environ.get("CMAKE_GENERATOR"):
            command += ["-G", os.environ["CMAKE_GENERATOR"]]
        if os.environ.get("CMAKE_MAKE_PROGRAM"):
            command += [f"-DCMAKE_MAKE_PROGRAM={os.environ['CMAKE_MAKE_PROGRAM']}"]
        result = subprocess.run(command, capture_output=True, text=True)
        if expect_failure:
            return result
        if result.returncode != 0:
            raise AssertionError("configuring failed:\n" + result.stdout + result.stderr)
        return result

    def build(self, *options):
        self.configure(*options)
        result = subprocess.run([os.environ.get("CMAKE", "cmake"), "--build", self.build_dir],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("building failed:\n" + result.stdout + result.stderr)

    def check(self, *options):
        result = subprocess.run([sys.executable, CHECKER, "--build", self.build_dir,
                                 "--source", self.source, *options],
                                capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr

    def write_readme_table(self):
        code, output = self.check("--readme")
        if code != 0:
            raise AssertionError("--readme failed:\n" + output)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="check-layers-")
        self.tree = Tree(self.directory)

    def tearDown(self):
        shutil.rmtree(self.directory, ignore_errors=True)

    def assertFails(self, expected):
        code, output = self.tree.check()
        self.assertEqual(code, 1, output)
        self.assertIn(expected, output)
        return output

    def assertPasses(self):
        code, output = self.tree.check()
        self.assertEqual(code, 0, output)
        return output

    def test_a_tree_that_keeps_to_its_layers_passes(self):
        self.tree.build()
        self.tree.write_readme_table()
        output = self.assertPasses()
        self.assertIn("4 files keep to their 2 layers", output)
        readme = self.tree.read("README.md")
        self.assertIn("| `lib/low/` | low | the lower layer | nothing |\n", readme)
        self.assertIn("| `lib/high/` | high | the upper layer, \\| in a table cell; with a "
                      "semicolon | low |\n", readme)
        self.assertTrue(readme.startswith("# tree\n\nThe layers:\n\n<!-- The layers"))
        self.assertTrue(readme.endswith("<!-- End of the layers. -->\n\nThe end.\n"))

    def test_an_upward_include_fails(self):
        self.tree.write("lib/low/count.cpp",
                        '#include "lib/low/count.h"\n#include "lib/high/total.h"\n'
                        "int LowCount() { return 2; }\n")
        self.tree.build()
        self.tree.write_readme_table()
        self.assertFails("includes: lib/low/count (low) uses lib/high/total (high): "
                         "lib/low/count.cpp:2 includes lib/high/total.h")

    def test_an_upward_symbol_fails_where_no_include_shows_it(self):
        self.tree.write("lib/low/count.cpp",
                        '#include "lib/low/count.h"\nint HighTotal();\n'
                        "int LowCount() { return 2; }\nint Twice() { return 2 * HighTotal(); }\n")
        self.tree.build()
        self.tree.write_readme_table()
        output = self.assertFails("symbols: lib/low/count (low) uses lib/high/total (high): "
                                  "lib/low/count.cpp needs HighTotal()")
        self.assertNotIn("includes:", output)

    def test_a_circle_between_modules_of_one_layer_fails(self):
        self.tree.write("lib/low/a.h", '#pragma once\n#include "lib/low/b.h"\nint A();\n')
        self.tree.write("lib/low/b.h", '#pragma once\n#include "lib/low/a.h"\nint B();\n')
        self.tree.write("lib/low/a.cpp", '#include "lib/low/a.h"\nint A() { return B() - 1; }\n')
        self.tree.write("lib/low/b.cpp", '#include "lib/low/b.h"\nint B() { return 1; }\n'
                        "int C() { return A(); }\n")
        self.tree.build()
        self.tree.write_readme_table()
        self.assertFails("includes: circle between modules: lib/low/a <-> lib/low/b")
        self.assertFails("symbols: circle between modules: lib/low/a <-> lib/low/b")

    def test_a_source_file_in_no_layers_folder_fails(self):
        self.tree.write("lib/stray.h", "#pragma once\n")
        self.tree.write("lib/low/deeper/hidden.h", "#pragma once\n")
        self.tree.build()
        self.tree.write_readme_table()
        self.assertFails("lib/stray.h: belongs to no layer")
        self.assertFails("lib/low/deeper/hidden.h: belongs to no layer")

    def test_a_readme_whose_table_differs_from_the_declared_one_fails(self):
        self.tree.build()
        self.tree.write_readme_table()
        self.tree.low_about = "the lower layer, said anew"
        self.tree.build()
        self.assertFails("README.md: its layer table is not what CMakeLists.txt declares")
        self.tree.write_readme_table()
        self.assertPasses()
        self.tree.write("README.md", "# tree\n")
        self.assertFails("README.md: the two marker lines of the layer table are missing")

    def test_a_layer_the_build_leaves_out_has_its_includes_checked_and_no_objects(self):
        self.tree.build("-DWITH_HIGH=OFF")
        self.tree.write_readme_table()
        self.assertPasses()
        self.tree.write("lib/high/loop.h", '#pragma once\n#include "lib/high/total.h"\n')
        self.tree.write("lib/high/total.h", '#pragma once\n#include "lib/high/loop.h"\n')
        self.assertFails("includes: circle between modules: lib/high/loop <-> lib/high/total")

    def test_a_source_of_a_built_layer_without_its_object_fails(self):
        self.tree.build()
        self.tree.write_readme_table()
        self.tree.write("lib/low/late.cpp", "int Late() { return 3; }\n")
        self.assertFails("lib/low/late.cpp: no object file under")

    def test_cmake_refuses_a_layer_that_uses_one_declared_after_it(self):
        self.tree.project = PROJECT.replace(
            'zelbor_layer(zelbor_low FOLDER lib/low ABOUT',
            'zelbor_layer(zelbor_low FOLDER lib/low USES zelbor_high ABOUT')
        result = self.tree.configure(expect_failure=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("zelbor_layer(zelbor_low): uses zelbor_high, which is no layer declared "
                      "before it", " ".join(result.stderr.split()))
        self.assertFalse(os.path.exists(os.path.join(self.tree.build_dir, "layers.json")))

if __name__ == "__main__":
    unittest.main(verbosity=2)
