"""The real installer window of one build (INSTALLER_BUILD), on a private Xvfb display."""

import os
import subprocess
import unittest

import launchers
import support

PANEL_OFFSET = 1  # the panel sits one pixel in from each edge of the window
FALLBACK_GREY = (0x1E, 0x1E, 0x1E)


class InstallerWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = support.Xvfb()
        cls.launcher = launchers.make_launcher(cls.display.display)

    @classmethod
    def tearDownClass(cls):
        cls.launcher.close()
        cls.display.close()

    def start_installer(self, args=()):
        # The window of an installer that just ended can linger a moment on the server.
        gone = support.wait_until(lambda: not support.find_windows(self.display.display, support.INSTALLER_WINDOW_NAME), 10)
        self.assertTrue(gone, "an earlier installer window is still open")
        process = self.launcher.start(args)
        self.addCleanup(support.stop, process)
        window = support.wait_for_window(self.display.display, support.INSTALLER_WINDOW_NAME)
        return process, window

    def wait_for_exit_code(self, process, timeout=20):
        code = support.wait_for_exit(process, timeout)
        self.assertIsNotNone(code, f"the installer did not end within {timeout} s")
        return code

    def test_window_is_602_by_302_and_centred_in_both_modes(self):
        for args in ([], ["--uninstall"]):
            with self.subTest(args=args):
                process, window = self.start_installer(args)
                x, y, width, height = support.window_geometry(self.display.display, window)
                self.assertEqual((width, height), (602, 302))
                self.assertEqual((x, y), ((support.SCREEN_WIDTH - 602) // 2, (support.SCREEN_HEIGHT - 302) // 2))
                support.send_close_request(self.display.display, window)
                self.assertEqual(self.wait_for_exit_code(process), 0)

    def test_paints_the_background_picture_under_the_overlay(self):
        process, window = self.start_installer()
        x, y, _, _ = support.window_geometry(self.display.display, window)

        # The bottom margin of the panel holds no control: only the picture under the overlay.
        def margin_pixels():
            shot = support.Screenshot(self.display.display)
            return [shot.pixel(x + PANEL_OFFSET + px, y + PANEL_OFFSET + py)
                    for px in range(20, 580, 7) for py in range(272, 298, 5)]

        pixels = support.wait_until(lambda: (lambda p: p if any(q != (0, 0, 0) for q in p) else None)(margin_pixels()), 10)
        self.assertTrue(pixels, "nothing was painted")
        self.assertTrue(any(p != FALLBACK_GREY for p in pixels), "only the plain fallback colour shows")
        self.assertGreater(len(set(pixels)), 5, "the picture's texture does not show through")
        self.assertTrue(all(max(p) < 0x30 for p in pixels), "the dark overlay is missing")

    @unittest.skipIf(launchers.is_windows_build(), "Windows takes the window's icon from the program's icon groups")
    def test_window_shows_the_products_icon(self):
        process, window = self.start_installer()
        icon = support.wait_until(lambda: support.window_icon(self.display.display, window), 5)
        self.assertIsNotNone(icon, "the window has an icon")
        self.assertEqual(icon[:2], (48, 48))
        differ, opaque = support.icon_differences(icon, os.path.join(support.build_path("SOURCE_DIR"), "resources", "icons", "icon-48.png"))
        self.assertEqual(differ, [])
        self.assertGreater(opaque, 100)

    def test_close_request_ends_the_program_with_code_0(self):
        process, window = self.start_installer()
        support.send_close_request(self.display.display, window)
        self.assertEqual(self.wait_for_exit_code(process), 0)

    @unittest.skipIf(launchers.is_windows_build(), "an X connection's own queue")
    def test_a_close_request_left_in_xlibs_queue_still_reaches_the_window(self):
        # A request that a round trip took into Xlib's queue leaves nothing to read on the
        # connection: only the installer's event pump gets it to the window.
        result = subprocess.run([support.build_path("QUEUED_CLOSE_PROBE")], env=support.x_env(self.display.display),
                                capture_output=True, text=True, timeout=60)
        self.assertNotEqual(result.returncode, 2, f"the request could not be held in the queue: {result.stderr}")
        self.assertEqual(result.returncode, 0, "the close request never reached the window")

    def test_close_button_ends_the_program_with_code_0(self):
        for args in ([], ["--uninstall"]):
            with self.subTest(args=args):
                process, window = self.start_installer(args)
                support.click(self.display.display, window, PANEL_OFFSET + 575, PANEL_OFFSET + 25)
                self.assertEqual(self.wait_for_exit_code(process), 0)

    def test_second_start_ends_at_once_and_leaves_the_first_window(self):
        first, window = self.start_installer()
        before = support.window_geometry(self.display.display, window)

        for args in ([], ["--uninstall"]):
            with self.subTest(args=args):
                second = self.launcher.start(args)
                self.addCleanup(support.stop, second)
                self.assertEqual(self.wait_for_exit_code(second), 0)
                self.assertIsNone(first.poll(), "the first instance ended")
                self.assertEqual(support.find_windows(self.display.display, support.INSTALLER_WINDOW_NAME), [window])
                self.assertEqual(support.window_geometry(self.display.display, window), before)

    def test_dragging_the_title_strip_moves_the_window(self):
        process, window = self.start_installer()
        x, y, _, _ = support.window_geometry(self.display.display, window)
        display = self.display.display

        support.xdotool(display, "mousemove", "--sync", str(x + 100), str(y + 30))
        support.xdotool(display, "mousedown", "1")
        for step in range(1, 11):
            support.xdotool(display, "mousemove", "--sync", str(x + 100 + 8 * step), str(y + 30 + 5 * step))
        support.xdotool(display, "mouseup", "1")

        moved = support.wait_until(lambda: support.window_geometry(display, window)[:2] == (x + 80, y + 50), 5)
        self.assertTrue(moved, f"window at {support.window_geometry(display, window)[:2]}, expected {(x + 80, y + 50)}")


if __name__ == "__main__":
    unittest.main()
