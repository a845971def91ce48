#!/usr/bin/env python3
"""The layering check on small planted trees: a tree in order passes, and each
kind of include against the layers fails, naming the file, its line and the
include."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-layers.py")

# A tree whose includes all run downward, each kind of file once.
IN_ORDER = {
    "kernel/kernel_types.h": "#pragma once\n",
    "wire/record.h": '#include "kernel/kernel_types.h"\n',
    "comm/subject.h": '#include "wire/record.h"\n#include <vector>\n',
    "host/kernel/router.cc": '#include "host/kernel/router.h"\n#include "wire/record.h"\n',
    "host/kernel/router.h": "#pragma once\n",
    "sim/servo_model.h": '#include "host/kernel/router.h"\n',
    "cli/main.cc": '#include "sim/servo_model.h"\n#include "cli_local.h"\n',
    "cli/cli_local.h": "#pragma once\n",
    "tests/sim/servo_test.cc": '#include "cli/main.cc"\n#include "tests/sim/fixture.h"\n',
    "tests/sim/fixture.h": "#pragma once\n",
    "web/page/app.js": '#include "cli/main.cc"\n',  # not C++: not read
}

# (what is planted, the file, its text, what the report must name)
AGAINST = [
    ("an upward include on the host side", "sim/robot_options.h",
     '#pragma once\n#include "cli/cli_local.h"\n', 'sim/robot_options.h:2: includes "cli/cli_local.h"'),
    ("an upward include in a subfolder", "host/services/file_service.cc",
     '#include "sim/servo_model.h"\n', 'host/services/file_service.cc:1: includes "sim/servo_model.h"'),
    ("the system including the host", "comm/observer.cc",
     '#include "host/kernel/router.h"\n', 'comm/observer.cc:1: includes "host/kernel/router.h"'),
    ("an upward include inside the system", "wire/channel.h",
     '#include "comm/subject.h"\n', 'wire/channel.h:1: includes "comm/subject.h"'),
    ("the host side using the system's classes", "host/kernel/bad.cc",
     '#include "comm/subject.h"\n', "host/ is on the host side, which includes of the system only kernel/ and wire/"),
    ("a layered file including a test", "sim/joint.cc",
     '#include "tests/sim/fixture.h"\n', "tests/ stands outside the layers"),
    ("an upward include found beside the file", "sim/near.cc",
     '#include "../cli/cli_local.h"\n', 'sim/near.cc:1: includes "../cli/cli_local.h"'),
    ("an upward include in a template of a source", "sim/text.cc.in",
     '#include "tuning/plan.h"\n', 'sim/text.cc.in:1: includes "tuning/plan.h"'),
    ("one module including another", "probe/borrowed.cc",
     '#include "app/trainer.h"\n', "probe/ and app/ are modules of their own"),
    ("the tuning module including the probe", "app/borrowed.cc",
     '#include "probe/probe.h"\n', "app/ and probe/ are modules of their own"),
    ("an indented include", "analysis/step.cc",
     '#if 1\n  #  include "web/server.h"\n#endif\n', 'analysis/step.cc:2: includes "web/server.h"'),
]


def plant(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


def run_check(root, *arguments):
    return subprocess.run([sys.executable, CHECK, "--root", root, *arguments],
                          capture_output=True, text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="check-layers-")
        self.root = self.scratch.name
        plant(self.root, IN_ORDER)

    def tearDown(self):
        self.scratch.cleanup()

    def test_a_tree_in_order_passes(self):
        result = run_check(self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_each_include_against_the_layers_fails_and_is_named(self):
        for what, name, text, named in AGAINST:
            with self.subTest(what):
                plant(self.root, {name: text})
                result = run_check(self.root)
                os.remove(os.path.join(self.root, name))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(named, result.stderr)
                self.assertIn("1 include(s) against the layers", result.stderr)

    def test_every_fault_is_named_not_only_the_first(self):
        plant(self.root, {name: text for _, name, text, _ in AGAINST})
        result = run_check(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"{len(AGAINST)} include(s) against the layers", result.stderr)

    def test_the_graph_counts_includes_between_folders_and_marks_those_against(self):
        plant(self.root, {"sim/robot_options.h": '#include "cli/cli_local.h"\n'})
        lines = run_check(self.root, "--graph").stdout.splitlines()
        self.assertIn("      sim -> host         1", lines)
        self.assertIn("      sim -> cli          1  AGAINST: cli/ stands above sim/", lines)
        self.assertEqual(lines[-1], "includes between folders: 6, against the layers: 1")

    def test_a_folder_without_the_tree_is_refused_not_passed(self):
        with tempfile.TemporaryDirectory() as empty:
            result = run_check(empty)
        self.assertEqual(result.returncode, 2)
        self.assertIn("holds no source tree", result.stderr)


if __name__ == "__main__":
    unittest.main()
