"""The VST3 folder chooser of the Linux build, clicked through under Xvfb. Without zenity or
kdialog JUCE shows its own folder dialog, whose controls lie at fixed places."""

import os
import time
import unittest

import launchers
import support

PANEL = 1
BROWSE_BUTTON = (PANEL + 565, PANEL + 97)
ACTION_BUTTON = (PANEL + 300, PANEL + 250)
DIALOG_TITLE = "Select VST3 Install Folder"
# Inside JUCE's 600 x 500 folder dialog: the second row of the list, Cancel and Open.
SECOND_ROW, CANCEL, OPEN = (89, 116), (452, 476), (544, 476)


class FolderChooser(unittest.TestCase):
    def setUp(self):
        self.display, self.launcher = launchers.open_for_test(self, launchers.LinuxLauncher)
        self.home = self.launcher.environment["HOME"]
        # Listed after "Desktop", so it is the dialog's second row.
        self.chosen = os.path.join(self.home, "My Plugins")
        os.makedirs(self.chosen)

        self.installer = self.launcher.start()
        self.addCleanup(support.stop, self.installer)
        self.window = support.wait_for_window(self.display.display, support.INSTALLER_WINDOW_NAME, 60)
        time.sleep(1)

    def open_dialog(self):
        support.click(self.display.display, self.window, *BROWSE_BUTTON)
        dialog = support.wait_for_window(self.display.display, DIALOG_TITLE, 20)
        time.sleep(1)
        return dialog

    def install_and_find_plugin(self):
        support.click(self.display.display, self.window, *ACTION_BUTTON)
        candidates = [os.path.join(folder, "Orvane Pluvex.vst3") for folder in (self.chosen, os.path.join(self.home, ".vst3"))]
        found = support.wait_until(lambda: [c for c in candidates if os.path.exists(c)], 20)
        self.assertTrue(found, "the plug-in was installed somewhere")
        return os.path.dirname(found[0])

    def test_cancel_keeps_the_default_folder(self):
        dialog = self.open_dialog()
        support.click(self.display.display, dialog, *CANCEL)
        self.assertTrue(support.wait_until(lambda: not support.find_windows(self.display.display, DIALOG_TITLE), 10))

        self.assertEqual(self.install_and_find_plugin(), os.path.join(self.home, ".vst3"))

    def test_chosen_folder_receives_the_plugin_and_the_uninstall_finds_it_there(self):
        dialog = self.open_dialog()
        support.click(self.display.display, dialog, *SECOND_ROW)
        time.sleep(0.5)
        support.click(self.display.display, dialog, *OPEN)
        self.assertTrue(support.wait_until(lambda: not support.find_windows(self.display.display, DIALOG_TITLE), 10))

        self.assertEqual(self.install_and_find_plugin(), self.chosen)
        self.assertFalse(os.path.exists(os.path.join(self.home, ".vst3", "Orvane Pluvex.vst3")))

        support.click(self.display.display, self.window, *ACTION_BUTTON)  # Finish
        self.assertEqual(support.wait_for_exit(self.installer, 20), 0)
        self.assertTrue(support.wait_until(lambda: support.find_windows(self.display.display, "Orvane Pluvex"), 20),
                        "Finish starts the installed application")

        uninstaller = os.path.join(self.launcher.environment["XDG_DATA_HOME"], "Orvane Audio Systems", "Orvane Pluvex",
                                   "Uninstall Orvane Pluvex")
        process = self.launcher.start(["--uninstall"], executable=uninstaller)
        self.addCleanup(support.stop, process)
        window = support.wait_for_window(self.display.display, support.INSTALLER_WINDOW_NAME, 60)
        time.sleep(1)
        support.click(self.display.display, window, *ACTION_BUTTON)

        self.assertTrue(support.wait_until(lambda: not os.path.exists(os.path.join(self.chosen, "Orvane Pluvex.vst3")), 20),
                        "the uninstall removes the plug-in from the folder chosen at install")
        self.assertTrue(os.path.isdir(self.chosen))


if __name__ == "__main__":
    unittest.main()
