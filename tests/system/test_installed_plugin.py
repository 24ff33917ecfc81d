"""The installed plug-in works where hosts look for it: after an install through the
installer's engine, a VST3 host built on JUCE's own hosting (`plugin_host`) finds "Orvane
Pluvex" by "Orvane Audio Systems" in the user's VST3 folder (Linux: ~/.vst3 of a scratch
home; Windows under Wine: Common Files\\VST3), creates it and hears its parameters in a block
of audio; after the uninstall it finds nothing there.
"""

import json
import math
import os
import shutil
import subprocess
import unittest

import launchers
import support

INPUT_RMS = 0.5 / math.sqrt(2)  # the host's test tone


class InstalledPlugin(unittest.TestCase):
    def setUp(self):
        self.display, self.launcher = launchers.open_for_test(self)
        self.windows = launchers.is_windows_build()

        if self.windows:
            prefix = self.launcher.prefix
            self.folders = {"RUNNER_VST3": r"C:\Program Files\Common Files\VST3",
                            "RUNNER_STANDALONE": r"C:\Program Files\Orvane Audio Systems\Orvane Pluvex",
                            "RUNNER_DESKTOP": r"C:\scratch\Desktop",
                            "RUNNER_START_MENU": r"C:\scratch\Start Menu"}
            self.to_unix = prefix.unix_path
        else:
            home = self.launcher.environment["HOME"]
            data = self.launcher.environment["XDG_DATA_HOME"]
            self.folders = {"RUNNER_VST3": os.path.join(home, ".vst3"),
                            "RUNNER_STANDALONE": os.path.join(data, "Orvane Audio Systems", "Orvane Pluvex"),
                            "RUNNER_DESKTOP": os.path.join(home, "Desktop"),
                            "RUNNER_START_MENU": os.path.join(data, "applications", "Orvane Audio Systems")}
            self.to_unix = lambda path: path
        os.makedirs(self.to_unix(self.folders["RUNNER_DESKTOP"]), exist_ok=True)

        # The uninstall deletes the program that ran it, as an uninstaller does: run a copy.
        runner = support.build_path("INSTALL_RUNNER")
        downloads = os.path.join(os.path.dirname(self.to_unix(self.folders["RUNNER_DESKTOP"])), "Downloads")
        os.makedirs(downloads, exist_ok=True)
        self.runner = shutil.copy(runner, downloads)
        self.vst3 = os.path.realpath(self.to_unix(self.folders["RUNNER_VST3"]))

    def run_program(self, path, extra_environment=None, timeout=180):
        env = dict(self.launcher.environment)
        env.update(extra_environment or {})
        command = (["wine"] if self.windows else []) + [path]
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=timeout)
        return result

    def run_engine(self, procedure):
        result = self.run_program(self.runner, dict(self.folders, RUNNER_PROCEDURE=procedure))
        self.assertEqual(result.returncode, 0, f"{procedure}: {result.stdout}{result.stderr}")

    def scan(self):
        """What the host reports, as a list of dictionaries."""
        result = self.run_program(support.build_path("PLUGIN_HOST"))
        self.assertEqual(result.returncode, 0, result.stderr)
        return [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]

    def in_vst3_folder(self, report):
        """Plug-ins found in the install's VST3 folder (a Linux host also sees /usr/lib/vst3)."""
        found = []
        for line in report:
            if "plugin" in line:
                path = self.to_unix(line["file"]) if self.windows else line["file"]
                if os.path.realpath(path).startswith(self.vst3 + os.sep):
                    found.append(line)
        return found

    def test_a_host_finds_loads_and_hears_the_installed_plugin_and_nothing_after_the_uninstall(self):
        self.run_engine("install")
        report = self.scan()

        found = self.in_vst3_folder(report)
        self.assertEqual([(p["plugin"], p["manufacturer"]) for p in found], [("Orvane Pluvex", "Orvane Audio Systems")],
                         report)

        created = [line for line in report if "created" in line]
        self.assertEqual(len(created), 1, report)
        self.assertTrue(created[0]["created"], created[0])
        self.assertTrue(created[0]["editor"])
        self.assertLessEqual({"Gain", "Drive"}, set(created[0]["parameters"]))

        levels = {tuple(line["set"]): line for line in report if "rms" in line}
        plain, quieter, louder, driven = (levels.get(key) for key in (("0", "0"), ("-6", "0"), ("6", "0"), ("0", "1")))
        self.assertTrue(all((plain, quieter, louder, driven)), levels.keys())
        self.assertAlmostEqual(plain["rms"], INPUT_RMS, delta=INPUT_RMS * 0.01, msg="0 dB and no drive pass the tone")
        self.assertAlmostEqual(quieter["rms"] / plain["rms"], 10 ** (-6 / 20), delta=0.01)
        self.assertAlmostEqual(louder["rms"] / plain["rms"], 10 ** (6 / 20), delta=0.02)
        # Full drive clips softly: louder on average, no higher peak than full scale, a flatter wave.
        self.assertGreater(driven["rms"], plain["rms"] * 1.2)
        self.assertLessEqual(driven["peak"], 1.0001)
        self.assertGreater(driven["rms"] / driven["peak"], plain["rms"] / plain["peak"] + 0.1)

        self.run_engine("uninstall")
        report = self.scan()
        self.assertEqual(self.in_vst3_folder(report), [], report)
        self.assertFalse([line for line in report if "created" in line], report)


if __name__ == "__main__":
    unittest.main()
