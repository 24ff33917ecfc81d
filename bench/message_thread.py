#!/usr/bin/python3
"""How long the installer's message thread goes without answering while the window installs,
and how long the install takes from the click to the outcome on the status line (Linux build,
private Xvfb display, scratch home). Not a test: nothing passes or fails on a figure.

    message_thread.py <installer> [rounds]

The window is asked every 100 ms to take the focus (WM_TAKE_FOCUS, as a window manager asks),
which only its message loop can answer; the longest time to an answer is the longest time it
did not answer. The status line is read from the screen every 5 ms; the time runs from just
before `xdotool` clicks (starting it takes some tens of milliseconds) to the outcome's colour.
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "system"))
os.environ.setdefault("INSTALLER_BUILD", "linux")
import support  # noqa: E402
from test_end_to_end import ACTION_BUTTON  # noqa: E402
from test_long_procedures import FocusPings, StatusPictures  # noqa: E402


def one_install(display, installer):
    home = tempfile.mkdtemp(prefix="bench-home-")
    os.makedirs(os.path.join(home, "Desktop"))
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    process = support.subprocess.Popen([installer], env=env, stdin=support.subprocess.DEVNULL,
                                       stdout=support.subprocess.DEVNULL, stderr=support.subprocess.DEVNULL)
    try:
        window = support.wait_for_window(display, support.INSTALLER_WINDOW_NAME, 60)
        time.sleep(1)
        pings, pictures = FocusPings(display, window), StatusPictures(display, window, interval=0.005)
        time.sleep(0.5)
        clicked = time.monotonic()
        support.click(display, window, *ACTION_BUTTON)
        outcome = support.wait_until(lambda: pictures.colour, 600)
        took = pictures.outcome_at - clicked
        answers = pings.stop()
        pictures.stop()
        if outcome != "green":
            raise RuntimeError("the install failed")
        return took, answers["worst"]
    finally:
        support.stop(process)
        support.wait_until(lambda: not support.find_windows(display, support.INSTALLER_WINDOW_NAME), 10)
        shutil.rmtree(home, ignore_errors=True)


def main():
    installer = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with support.xvfb() as display:
        figures = [one_install(display.display, installer) for _ in range(rounds)]
    took = [f[0] for f in figures]
    worst = [f[1] for f in figures]
    print(f"installer: {installer}")
    print(f"click to outcome (median / max of {rounds}, ms):        {statistics.median(took) * 1000:.0f} / {max(took) * 1000:.0f}")
    print(f"longest without an answer (median / max, ms):      {statistics.median(worst) * 1000:.0f} / {max(worst) * 1000:.0f}")


if __name__ == "__main__":
    main()
