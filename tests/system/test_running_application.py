"""The installed application running while the Linux build uninstalls it: close requests go
only to the windows that its own processes made on this machine, signals only to this user's
copies, and a copy that leaves the first request unread is asked once more before a signal.

The application is the tests' sleeper put in its place, with a window that takes
WM_DELETE_WINDOW and names its machine and process. Its ".closed" file says how it was asked
to end ("close request" or "SIGTERM"). It is started through a hard link, the same file by
another name, in a folder of the test: its files lie beside the name it was started by, and
the uninstall removes the installation folder.
"""

import os
import shutil
import socket
import subprocess
import tempfile
import unittest

import launchers
import support
from test_end_to_end import LinuxPlaces

SLEEPER_SECONDS = "60"
ANOTHER_USER = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class ClaimingWindow:
    """A window of another client that claims a process in _NET_WM_PID and a machine in
    WM_CLIENT_MACHINE, takes close requests and counts those it gets."""

    def __init__(self, display, pid, machine):
        from Xlib import Xatom, display as xdisplay

        self.connection = xdisplay.Display(display)
        self.delete = self.connection.intern_atom("WM_DELETE_WINDOW")
        window = self.connection.screen().root.create_window(0, 0, 10, 10, 0, 0)
        window.set_wm_protocols([self.delete])
        window.set_wm_client_machine(machine)
        window.change_property(self.connection.intern_atom("_NET_WM_PID"), Xatom.CARDINAL, 32, [pid])
        window.map()
        self.connection.sync()

    def close_requests(self):
        from Xlib import X

        self.connection.sync()  # every request sent before now has arrived
        requests = 0
        while self.connection.pending_events():
            event = self.connection.next_event()
            requests += event.type == X.ClientMessage and event.data[1][0] == self.delete
        return requests

    def close(self):
        self.connection.close()


class RunningApplication(unittest.TestCase):
    def open(self, arguments=(), wrapper=()):
        """A display of its own (Xvfb with `arguments`, run under `wrapper`) and the product
        installed with the sleeper as its application."""
        display = support.Xvfb(arguments, wrapper)
        self.addCleanup(display.close)
        launcher = launchers.LinuxLauncher(display.display)
        self.addCleanup(launcher.close)
        places = LinuxPlaces(launcher)

        result = subprocess.run([launcher.executable, "--silent"], env=launcher.environment, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout)
        os.remove(places.application)
        shutil.copy(support.build_path("TEST_SLEEPER"), places.application)
        return display, launcher, places

    def start(self, launcher, places, option=None, wrapper=(), owner=None, environment=None):
        """The application, started through a hard link in a new folder (owned by `owner`);
        returns the process and the link."""
        # Beside the home that holds the installation: a hard link stays on one file system.
        folder = tempfile.mkdtemp(prefix="application-", dir=os.path.dirname(launcher.scratch))
        self.addCleanup(shutil.rmtree, folder, True)
        link = os.path.join(folder, os.path.basename(places.application))
        os.link(places.application, link)
        if owner is not None:
            os.chown(folder, owner, owner)

        process = subprocess.Popen(list(wrapper) + [link, SLEEPER_SECONDS] + ([option] if option else []),
                                   env=environment or launcher.environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(support.stop, process)
        self.assertTrue(support.wait_until(lambda: os.path.exists(link + ".started"), 30), "the application started")
        return process, link

    def uninstall(self, launcher, places):
        result = subprocess.run([places.uninstaller, "--silent", "--uninstall"], env=launcher.environment,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout)

    def assert_ended_by(self, process, link, how):
        self.assertIsNotNone(support.wait_for_exit(process, 10), "the application ended")
        with open(link + ".closed") as f:
            self.assertEqual(f.read(), how)

    # --------------------------------------------------------------------------------------
    def test_a_window_that_only_claims_the_applications_process_gets_no_close_request(self):
        # Where the server records which process made a window, that record decides, whatever
        # the window claims; elsewhere the window must name this machine as well.
        servers = {
            "with X-Resource": ((), (), socket.gethostname()),
            "without X-Resource": (("-extension", "X-Resource"), (), "another-machine"),
            "in a pid namespace of its own": ((), ("unshare", "--pid", "--fork", "--kill-child=SIGTERM"), "another-machine"),
        }
        for server, (arguments, wrapper, claimed_machine) in servers.items():
            with self.subTest(server=server):
                if wrapper and os.geteuid() != 0:
                    self.skipTest("a pid namespace needs root")
                display, launcher, places = self.open(arguments, wrapper)
                application, link = self.start(launcher, places)
                claiming = ClaimingWindow(display.display, application.pid, claimed_machine)
                self.addCleanup(claiming.close)

                self.uninstall(launcher, places)

                self.assert_ended_by(application, link, "close request")
                self.assertEqual(claiming.close_requests(), 0)

    def test_an_application_that_leaves_the_first_request_unread_is_asked_again_before_any_signal(self):
        display, launcher, places = self.open()
        application, link = self.start(launcher, places, "ignores-first-close")

        self.uninstall(launcher, places)

        self.assert_ended_by(application, link, "close request")

    def test_another_users_copy_gets_no_signal(self):
        if os.geteuid() != 0:
            self.skipTest("running a copy as another user needs root")
        display, launcher, places = self.open()
        ours, our_link = self.start(launcher, places)
        # On a display of its own, as another user's session has: only a signal could reach it.
        elsewhere = {name: value for name, value in launcher.environment.items() if name != "DISPLAY"}
        theirs, their_link = self.start(launcher, places, wrapper=ANOTHER_USER, owner=65534, environment=elsewhere)

        self.uninstall(launcher, places)

        self.assert_ended_by(ours, our_link, "close request")
        self.assertIsNone(theirs.poll(), "the other user's copy runs on")
        self.assertFalse(os.path.exists(their_link + ".closed"))


if __name__ == "__main__":
    unittest.main()
