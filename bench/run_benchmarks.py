#!/usr/bin/python3
"""Runs the benchmarks of the Linux build (and the size figure of both builds) and prints
each figure beside its reference measured in the same run. Usage: run_benchmarks.py [runs]"""

import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "system"))
import support  # noqa: E402

LINUX = os.path.join(ROOT, "build", "linux")
WINDOWS = os.path.join(ROOT, "build", "windows")
RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 15


def run(command, env=None):
    return subprocess.run(command, env=env, capture_output=True, text=True, check=True, timeout=600).stdout


def machine():
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
    memory = next((line.split()[1] for line in open("/proc/meminfo") if line.startswith("MemTotal")), "0")
    return f"{cpu}, {os.cpu_count()} cores, {int(memory) // 1024 // 1024} GiB, {run(['uname', '-sr']).strip()}"


def scratch_environment(home):
    """The benchmarks' uninstall entries and shortcuts go to a scratch home, not the user's."""
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                XDG_CONFIG_HOME=os.path.join(home, ".config"))


def install_time(env):
    print("== Install procedure (engine alone, default payloads) against unzip -o -q")
    print(run([os.path.join(LINUX, "bench", "bench_install"), "time", str(RUNS)], env), end="")


def payload_bytes(folder):
    """Every format's archive that the default installer carries (the Linux one has the LV2 too)."""
    archives = sorted(glob.glob(os.path.join(folder, "installers", "OrvanePluvexInstaller", "payloads", "OrvanePluvex*_Payload.zip")))
    return archives, sum(os.path.getsize(a) for a in archives)


def memory(env):
    print("== Peak resident memory of an install against the same program idle")
    program = os.path.join(LINUX, "bench", "bench_install")
    samples = {mode: [[int(v) for v in run([program, "memory", mode], env).split()] for _ in range(5)]
               for mode in ("idle", "install")}
    peak = {mode: statistics.median(s[0] for s in samples[mode]) for mode in samples}
    anonymous = {mode: statistics.median(s[1] for s in samples[mode]) for mode in samples}
    archives, archive_bytes = payload_bytes(LINUX)
    uncompressed = sum(sum(i.file_size for i in zipfile.ZipFile(a).infolist()) for a in archives)
    print(f"peak RSS idle / install (median KiB):   {peak['idle']:.0f} / {peak['install']:.0f}")
    print(f"  difference (KiB):                     {peak['install'] - peak['idle']:.0f}")
    print(f"peak anonymous RSS idle / install (KiB): {anonymous['idle']:.0f} / {anonymous['install']:.0f}")
    print(f"  difference (KiB):                     {anonymous['install'] - anonymous['idle']:.0f}")
    print(f"payload archives / uncompressed (KiB):  {archive_bytes / 1024:.0f} / {uncompressed / 1024:.0f}")
    print(f"ratio anonymous difference / payload:   {(anonymous['install'] - anonymous['idle']) * 1024 / archive_bytes:.3f}")


def first_paint(env):
    print("== Start-up to the first paint under Xvfb, against a minimal JUCE window app")
    probe = os.path.join(LINUX, "bench", "bench_first_paint")
    cases = [("installer", [support.INSTALLER_WINDOW_NAME, "301", "281", os.path.join(LINUX, "OrvanePluvexInstaller")]),
             ("minimal JUCE app", ["Minimal Window", "301", "151", os.path.join(LINUX, "bench", "bench_minimal_window")])]
    medians = {}

    with support.xvfb() as display:
        env = dict(env, DISPLAY=display.display)
        for label, arguments in cases:
            times = [float(run([probe] + arguments, env)) for _ in range(RUNS)]
            medians[label] = statistics.median(times)
            print(f"{label + ' (median ms):':40}{medians[label]:.1f}")

    print(f"{'ratio installer / minimal:':40}{medians['installer'] / medians['minimal JUCE app']:.2f}")


def size_overhead():
    print("== Executable size overhead: stripped executable minus payloads and picture")
    for label, folder, name in (("Linux", LINUX, "OrvanePluvexInstaller"), ("Windows", WINDOWS, "OrvanePluvexInstaller.exe")):
        executable = os.path.join(folder, name)
        stripped = os.path.join(tempfile.gettempdir(), "stripped-" + name)
        strip = "strip" if label == "Linux" else "x86_64-w64-mingw32-strip"
        run([strip, "-o", stripped, executable])
        _, archives = payload_bytes(folder)
        carried = os.path.getsize(os.path.join(folder, "installers", "OrvanePluvexInstaller", "payloads", "uninstaller.zip"))
        size = os.path.getsize(stripped)
        os.remove(stripped)
        print(f"{label}: executable {size} B, payloads {archives} B, packed uninstaller with the picture {carried} B, "
              f"overhead {size - archives - carried} B")
    minimal = os.path.join(LINUX, "bench", "bench_minimal_window")
    stripped = os.path.join(tempfile.gettempdir(), "stripped-minimal")
    run(["strip", "-o", stripped, minimal])
    print(f"reference, minimal JUCE window app (Linux, stripped): {os.path.getsize(stripped)} B")
    os.remove(stripped)


def installer_size():
    """The installer beside `zip -9` of what it puts on disk: the plug-ins, the application and the
    uninstaller program. "Before" is the same installer carrying that program as it is and the
    picture a second time, as it did until the program was packed."""
    print("== Installer size against zip -9 of the files it installs")
    for label, folder, name in (("Linux", LINUX, "OrvanePluvexInstaller"), ("Windows", WINDOWS, "OrvanePluvexInstaller.exe")):
        own = os.path.join(folder, "installers", "OrvanePluvexInstaller")
        archives, _ = payload_bytes(folder)
        program = os.path.join(own, "uninstaller.program")
        with tempfile.TemporaryDirectory(prefix="bench-size-") as scratch:
            for archive in archives:
                zipfile.ZipFile(archive).extractall(scratch)
            shutil.copy(program, scratch)
            reference = os.path.join(scratch, "reference.zip")
            subprocess.run(["zip", "-9", "-r", "-q", reference, "."], cwd=scratch, check=True)
            reference_size = os.path.getsize(reference)
        packed = os.path.join(own, "payloads", "uninstaller.zip")
        with zipfile.ZipFile(packed) as z:
            picture = z.getinfo("picture").file_size
        size = os.path.getsize(os.path.join(folder, name))
        before = size - os.path.getsize(packed) + os.path.getsize(program) + picture
        print(f"{label}: installer {size} B, before {before} B, zip -9 {reference_size} B, "
              f"ratio {size / reference_size:.2f} (before {before / reference_size:.2f})")


if __name__ == "__main__":
    print("machine:", machine())
    home = tempfile.mkdtemp(prefix="bench-home-")
    try:
        env = scratch_environment(home)
        install_time(env)
        memory(env)
        first_paint(env)
        size_overhead()
        installer_size()
    finally:
        shutil.rmtree(home, ignore_errors=True)
