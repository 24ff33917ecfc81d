"""Starting the installer of one build: natively (Linux build) or under Wine (Windows build).

INSTALLER_BUILD says which build a test run checks; INSTALLER_EXE is its installer.
"""

import os
import shutil
import subprocess
import tempfile

import support

UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OrvanePluvex"


class LinuxLauncher:
    """Runs the native installer on a private display with a scratch home folder."""

    def __init__(self, display):
        self.display = display
        self.scratch = tempfile.mkdtemp(prefix="installer-home-")
        os.makedirs(os.path.join(self.scratch, "Desktop"))  # as a desktop session has
        self.environment = dict(os.environ)
        self.environment.update({
            "DISPLAY": display,
            "HOME": self.scratch,
            "XDG_DATA_HOME": os.path.join(self.scratch, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.scratch, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.scratch, ".cache"),
        })
        self.executable = support.build_path("INSTALLER_EXE")

    def start(self, args=(), executable=None):
        return subprocess.Popen([executable or self.executable] + list(args), env=self.environment,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def forget_installs(self):
        """Removes the product's uninstall entry, so that the next start finds no earlier install."""
        entry = os.path.join(self.environment["XDG_DATA_HOME"], "applications", "orvane-pluvex-uninstall.desktop")
        if os.path.lexists(entry):
            os.remove(entry)

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


class WineLauncher:
    """Runs the Windows installer under Wine in a fresh prefix."""

    def __init__(self, display):
        root = os.environ.get("WINE_SCRATCH_ROOT") or tempfile.gettempdir()
        os.makedirs(root, exist_ok=True)
        self.prefix = support.WinePrefix(root, display)
        self.environment = self.prefix.environment
        self.executable = support.build_path("INSTALLER_EXE")

    def start(self, args=(), executable=None):
        return self.prefix.start([executable or self.executable] + list(args))

    def forget_installs(self):
        """Removes the product's uninstall entry, so that the next start finds no earlier install."""
        self.prefix.run(["reg", "delete", UNINSTALL_KEY, "/f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.prefix.close()


def is_windows_build():
    return support.build_path("INSTALLER_BUILD") == "windows"


def make_launcher(display):
    return WineLauncher(display) if is_windows_build() else LinuxLauncher(display)


def open_for_test(test, make=make_launcher):
    """A private display and a launcher on it for one test, both closed after it."""
    display = support.Xvfb()
    test.addCleanup(display.close)
    launcher = make(display.display)
    test.addCleanup(launcher.close)
    return display, launcher
