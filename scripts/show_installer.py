#!/usr/bin/python3
"""Starts a built installer: `show_installer.py linux|windows [installer arguments...]`.

With a display the installer runs there until it is closed. Without one it runs on a private
Xvfb display long enough to save a screenshot, whose path is printed.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "system"))
import support  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def installer_path(build):
    """The installer of the configured product, as the build itself names it."""
    with open(os.path.join(ROOT, "build", build, "reproducible-outputs.txt"), encoding="utf-8") as f:
        return next(line.split("=", 1)[1].strip() for line in f if line.startswith("installer="))


def start(build, args, display):
    if build == "windows":
        prefix = support.WinePrefix(os.path.join(ROOT, "build", "windows", "wine-scratch"), display)
        return prefix.start([installer_path(build)] + args), prefix.close
    env = support.x_env(display)
    return subprocess.Popen([installer_path(build)] + args, env=env), lambda: None


def main():
    build, args = sys.argv[1], sys.argv[2:]

    if os.environ.get("DISPLAY"):
        process, cleanup = start(build, args, os.environ["DISPLAY"])
        try:
            process.wait()
        finally:
            cleanup()
        return 0

    screenshot = os.path.join(ROOT, "build", f"screenshot-{build}.png")
    with support.xvfb() as display:
        process, cleanup = start(build, args, display.display)
        try:
            window = support.wait_for_window(display.display, support.INSTALLER_WINDOW_NAME, timeout=60)
            support.wait_until(lambda: False, 1.5)  # let the first paint land
            subprocess.run(["import", "-window", str(window), screenshot], env=support.x_env(display.display),
                           check=True, timeout=30)
        finally:
            support.stop(process)
            cleanup()

    print(f"No display: the installer ran under Xvfb. Screenshot of its window: {screenshot}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
