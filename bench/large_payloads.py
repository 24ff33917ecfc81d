#!/usr/bin/python3
"""The large-payload benchmarks of the Linux build, each figure beside its reference from the
same run. Not a test: nothing passes or fails on a figure.

    large_payloads.py [rounds] [rebuild|install]

1. Rebuilding the installer after a 500 MB plug-in changed, against Info-ZIP `zip -6` of the
   same folder: wall and CPU time, and the peak memory of any one process of each.
2. Installing a 300 MB plug-in, against `unzip` of the same archives into the same folders,
   and the install's peak anonymous memory against the same program idle.

The payloads are generated into build/bench-large/data by bench_payload_generator (binary
code and audio samples, deterministic), never kept in the repository; the installer that
carries them is built in build/bench-large.
"""

import os
import shutil
import statistics
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.join(ROOT, "build", "bench-large")
DATA = os.path.join(BUILD, "data")
GENERATOR = os.path.join(ROOT, "build", "linux", "bench", "bench_payload_generator")
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 3
PARTS = sys.argv[2:] or ["rebuild", "install"]


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=3600, **kwargs).stdout


def measured(command, cwd=None):
    """(wall seconds, CPU seconds, peak resident MiB of the largest process) of a command."""
    output = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + command, cwd=cwd, check=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=3600).stderr
    wall, user, system, peak = output.strip().splitlines()[-1].split()
    return float(wall), float(user) + float(system), int(peak) / 1024


def generate(name, megabytes, variant):
    folder = os.path.join(DATA, name)
    os.makedirs(folder, exist_ok=True)
    run([GENERATOR, folder, str(megabytes), str(variant)])
    return os.path.join(folder, "Orvane Pluvex.vst3")


def configure(plugin):
    run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
         f"-DORVANE_PLUGIN_FILE={plugin}"])


def build(*targets):
    return measured(["cmake", "--build", BUILD, "--target", *targets, "--", "-j2"])


def rebuild():
    print(f"== Rebuild after a 500 MB plug-in changed, against zip -6 of the same folder ({ROUNDS} rounds)")
    plugin = generate("plugin-500", 500, 0)
    configure(plugin)
    build("OrvanePluvexInstaller")
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(plugin) for f in files)

    figures = {"rebuild": [], "zip": []}
    for round_ in range(ROUNDS):
        generate("plugin-500", 500, round_ + 1)
        reference = os.path.join(DATA, "reference.zip")
        if os.path.exists(reference):
            os.remove(reference)
        figures["zip"].append(measured(["zip", "-6", "-r", "-q", reference, os.path.basename(plugin)],
                                       cwd=os.path.dirname(plugin)))
        figures["rebuild"].append(build("OrvanePluvexInstaller"))

    median = {k: [statistics.median(v[i] for v in figures[k]) for i in range(3)] for k in figures}
    archive = os.path.getsize(os.path.join(BUILD, "installers", "OrvanePluvexInstaller", "payloads", "OrvanePluvex_Payload.zip"))
    print(f"input {size / 2**20:.0f} MiB, archive {archive / 2**20:.0f} MiB, "
          f"installer {os.path.getsize(os.path.join(BUILD, 'OrvanePluvexInstaller')) / 2**20:.0f} MiB")
    print(f"rebuild (median wall / CPU s, peak MiB):  {median['rebuild'][0]:.1f} / {median['rebuild'][1]:.1f}, "
          f"{median['rebuild'][2]:.0f}")
    print(f"zip -6  (median wall / CPU s, peak MiB):  {median['zip'][0]:.1f} / {median['zip'][1]:.1f}, {median['zip'][2]:.0f}")
    print(f"ratio rebuild / zip -6, wall:             {median['rebuild'][0] / median['zip'][0]:.2f}")
    print(f"ratio rebuild / zip -6, CPU:              {median['rebuild'][1] / median['zip'][1]:.2f}")


def install():
    print(f"== Install of a 300 MB plug-in, against unzip of the same archives into the same folders")
    plugin = generate("plugin-300", 300, 0)
    configure(plugin)
    build("bench_install")
    program = os.path.join(BUILD, "bench", "bench_install")
    home = os.path.join(DATA, "home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), TMPDIR=DATA)
    print(run([program, "time", str(max(ROUNDS, 3))], env=env), end="")

    samples = {mode: [[int(v) for v in run([program, "memory", mode], env=env).split()] for _ in range(3)]
               for mode in ("idle", "install")}
    anonymous = {mode: statistics.median(s[1] for s in samples[mode]) for mode in samples}
    peak = {mode: statistics.median(s[0] for s in samples[mode]) for mode in samples}
    print(f"peak anonymous RSS idle / install (KiB):  {anonymous['idle']:.0f} / {anonymous['install']:.0f}, "
          f"difference {anonymous['install'] - anonymous['idle']:.0f}")
    print(f"peak RSS idle / install (KiB):            {peak['idle']:.0f} / {peak['install']:.0f}")


if __name__ == "__main__":
    print(run(["uname", "-sr"]).strip(), f"{os.cpu_count()} cores", run(["sh", "-c", "uptime"]).strip())
    if "rebuild" in PARTS:
        rebuild()
    if "install" in PARTS:
        install()
