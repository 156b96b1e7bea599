#!/usr/bin/env python3
"""The table of platforms (cmake/platforms.txt) and the presets
(CMakePresets.json) agree: every row has its configure, build and test
presets, and its configure preset builds that platform (LORTEST_PLATFORM);
every preset that builds a platform has its row. And every preset a user may
pick says what it is (a displayName). Each rule is shown to catch the fault
it is for, on a table or presets changed here.

Run by CTest (test scripts.platforms_table), or on its own:
  python3 tests/platforms_table_test.py
"""
import copy
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "scripts"))
import project  # noqa: E402  (the scripts' module, which reads both)

KINDS = ("configurePresets", "buildPresets", "testPresets")


def cache_variable(configure, name, variable):
    """VARIABLE as the configure preset NAME sets it, itself or through the
    presets it inherits (the first that sets it wins); None when none does."""
    def lookup(at):
        preset = configure[at]
        if variable in preset.get("cacheVariables", {}):
            return preset["cacheVariables"][variable]
        parents = preset.get("inherits", [])
        for parent in [parents] if isinstance(parents, str) else parents:
            found = lookup(parent)
            if found is not None:
                return found
        return None

    value = lookup(name)
    return None if value is None else value.replace("${presetName}", name)


def disagreements(rows, presets):
    """Where ROWS (Platforms) and PRESETS (CMakePresets.json read) disagree,
    a line each."""
    configure = {p["name"]: p for p in presets["configurePresets"]}
    visible = {kind: {p["name"] for p in presets[kind] if not p.get("hidden")} for kind in KINDS}
    found = []
    for row in rows:
        for kind in KINDS:
            if row.preset not in visible[kind]:
                found.append(f"row {row.name}: no {kind} entry {row.preset}")
        if row.preset in configure:
            builds = cache_variable(configure, row.preset, "LORTEST_PLATFORM")
            wanted = row.name if row.runner else None  # the native platform: the host's build
            if builds != wanted:
                found.append(f"row {row.name}: preset {row.preset} builds {builds}")
    names = {row.name for row in rows}
    for name in visible["configurePresets"]:
        builds = cache_variable(configure, name, "LORTEST_PLATFORM")
        if builds is not None and builds not in names:
            found.append(f"preset {name}: builds {builds}, which has no row")
    return found


class PlatformsAndPresets(unittest.TestCase):
    def test_the_table_and_the_presets_agree(self):
        self.assertEqual(disagreements(project.platforms(), project.presets()), [])

    def test_a_row_without_its_presets_is_found(self):
        row = project.Platform("linux-sparc64", "sparc64", "tar.gz", ("g++",), ("qemu-sparc64",))
        found = disagreements(project.platforms() + (row,), project.presets())
        self.assertEqual(len(found), len(KINDS), found)
        self.assertTrue(all(line.startswith("row linux-sparc64:") for line in found), found)

    def test_a_preset_without_its_row_is_found(self):
        presets = copy.deepcopy(project.presets())
        presets["configurePresets"].append({"name": "linux-sparc64", "inherits": "cross-test"})
        self.assertEqual(disagreements(project.platforms(), presets),
                         ["preset linux-sparc64: builds linux-sparc64, which has no row"])

    def test_a_preset_that_builds_another_platform_is_found(self):
        presets = copy.deepcopy(project.presets())
        for preset in presets["configurePresets"]:
            if preset["name"] == "linux-armel":
                preset["cacheVariables"] = {"LORTEST_PLATFORM": "linux-armhf"}
        self.assertEqual(disagreements(project.platforms(), presets),
                         ["row linux-armel: preset linux-armel builds linux-armhf"])

    def test_every_visible_preset_has_a_display_name(self):
        for kind in KINDS:
            for preset in project.presets()[kind]:
                if not preset.get("hidden"):
                    with self.subTest(kind=kind, preset=preset["name"]):
                        self.assertTrue(preset.get("displayName"))


if __name__ == "__main__":
    unittest.main()
