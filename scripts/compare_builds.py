#!/usr/bin/env python3
"""Compares the installer, the payload archives and the files inside them between two build
folders, byte for byte. Prints each comparison, and the first difference of a differing file;
exits with 1 when anything differs."""

import pathlib
import sys
import zipfile


def outputs(build):
    """The installer and the payload folder that `build` names in reproducible-outputs.txt."""
    entries = dict(line.split("=", 1) for line in (build / "reproducible-outputs.txt").read_text().splitlines() if "=" in line)
    return pathlib.Path(entries["installer"]), pathlib.Path(entries["payloads"])


def first_difference(a, b):
    for index, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"first differs at byte {index:#x} ({x:#04x} / {y:#04x})"
    return f"sizes differ ({len(a)} / {len(b)} bytes)"


def compare(name, a, b, differences):
    if a == b:
        print(f"same      {name} ({len(a)} bytes)")
        return
    print(f"DIFFERENT {name}: {first_difference(a, b)}")
    differences.append(name)


def compare_archive(name, a, b, differences):
    """The entries first, so that a differing archive names the program that differs."""
    with zipfile.ZipFile(a) as first, zipfile.ZipFile(b) as second:
        names = first.namelist()
        if names != second.namelist():
            print(f"DIFFERENT {name}: entries {names} / {second.namelist()}")
            differences.append(name)
        for entry in names:
            if entry in second.namelist() and not entry.endswith("/"):
                compare(f"{name}: {entry}", first.read(entry), second.read(entry), differences)
    compare(name, a.read_bytes(), b.read_bytes(), differences)


def main():
    first, second = (pathlib.Path(arg) for arg in sys.argv[1:3])
    (installer_a, payloads_a), (installer_b, payloads_b) = outputs(first), outputs(second)
    differences = []

    archives_a = sorted(p.name for p in payloads_a.glob("*.zip"))
    archives_b = sorted(p.name for p in payloads_b.glob("*.zip"))
    if not archives_a or archives_a != archives_b:
        print(f"DIFFERENT payload archives: {archives_a} / {archives_b}")
        differences.append("payload archives")
    for archive in archives_a:
        if archive in archives_b:
            compare_archive(archive, payloads_a / archive, payloads_b / archive, differences)

    compare(installer_a.name, installer_a.read_bytes(), installer_b.read_bytes(), differences)

    if differences:
        print(f"{first} and {second} differ; first: {differences[0]}")
        return 1
    print(f"{first} and {second}: identical installers, archives and programs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
