"""A vendor's own plug-in and application going into the installer through
ORVANE_PLUGIN_FILE and ORVANE_STANDALONE_FILE: the checks' messages, and a bundle folder and
an application folder built into an installer that installs and removes them."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import support

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINDOWS = support.build_path("INSTALLER_BUILD") == "windows"
APPLICATION = "Orvane Pluvex.exe" if WINDOWS else "Orvane Pluvex"
BUNDLE_BINARY = "Contents/x86_64-win/Orvane Pluvex.vst3" if WINDOWS else "Contents/x86_64-linux/Orvane Pluvex.so"


def write(path, content=b"", mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    os.chmod(path, mode)


def tree(folder):
    found = {}
    for current, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(current, name), folder)] = None
        for name in files:
            with open(os.path.join(current, name), "rb") as f:
                found[os.path.relpath(os.path.join(current, name), folder)] = f.read()
    return found


class VendorInputs(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="vendor-", dir=support.build_path("VENDOR_SCRATCH"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        # The vendor's bundle keeps its own folder name; the installer names it after the product.
        self.bundle = os.path.join(self.scratch, "vendor build", "Pluvex Release.vst3")
        write(os.path.join(self.bundle, BUNDLE_BINARY), os.urandom(20000) + bytes(30000), 0o755)
        write(os.path.join(self.bundle, "Contents", "Resources", "moduleinfo.json"), b'{ "Name": "Orvane Pluvex" }')
        os.makedirs(os.path.join(self.bundle, "Contents", "Resources", "presets"))
        self.application = os.path.join(self.scratch, "vendor build", "application")
        write(os.path.join(self.application, APPLICATION), os.urandom(30000), 0o755)
        write(os.path.join(self.application, "data", "impulse.wav"), bytes(range(256)) * 100)

    def configure_checks(self, plugin="", standalone=""):
        return subprocess.run(["cmake", "-S", os.path.join(ROOT, "tests", "system", "vendor_inputs"),
                               "-B", os.path.join(self.scratch, "checks"), f"-DWIN32={'ON' if WINDOWS else 'OFF'}",
                               f"-DORVANE_PLUGIN_FILE={plugin}", f"-DORVANE_STANDALONE_FILE={standalone}"],
                              capture_output=True, text=True, timeout=120)

    def test_wrong_inputs_stop_the_build_and_say_what_is_wrong(self):
        not_a_bundle = os.path.join(self.scratch, "plugin folder")
        os.makedirs(not_a_bundle)
        wrong_binary = os.path.join(self.scratch, "Other.vst3")
        write(os.path.join(wrong_binary, BUNDLE_BINARY.replace("Orvane Pluvex", "Other")), b"x")
        cases = [
            ("missing plug-in", {"plugin": os.path.join(self.scratch, "nothing.vst3")}, "ORVANE_PLUGIN_FILE", "no such file"),
            ("relative path", {"plugin": "Plugin.vst3"}, "ORVANE_PLUGIN_FILE", "absolute path"),
            ("folder not a bundle", {"plugin": not_a_bundle}, "ORVANE_PLUGIN_FILE", "named \"<something>.vst3\""),
            ("binary of another name", {"plugin": wrong_binary}, "ORVANE_PLUGIN_FILE", f"lacks \"{BUNDLE_BINARY}\""),
            ("application folder without it", {"standalone": self.bundle}, "ORVANE_STANDALONE_FILE",
             f"hold the application as \"{APPLICATION}\""),
        ]
        for label, options, variable, reason in cases:
            with self.subTest(label):
                result = self.configure_checks(**options)
                message = " ".join(result.stderr.split())
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(variable, message)
                self.assertIn(reason, message)

        result = self.configure_checks(self.bundle, self.application)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Every file of a folder input is a dependency, so a changed file packs it again.
        self.assertIn(os.path.join(self.bundle, BUNDLE_BINARY), result.stdout)
        self.assertIn(os.path.join(self.application, "data", "impulse.wav"), result.stdout)

    def test_an_installer_built_from_vendor_folders_installs_and_removes_their_trees(self):
        build = os.path.join(self.scratch, "build")
        toolchain = support.build_path("EMBEDDING_TOOLCHAIN") if WINDOWS else ""
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        f"-DORVANE_PLUGIN_FILE={self.bundle}", f"-DORVANE_STANDALONE_FILE={self.application}"]
                       + ([f"-DCMAKE_TOOLCHAIN_FILE={toolchain}"] if toolchain else []),
                       check=True, capture_output=True, timeout=600)
        subprocess.run(["cmake", "--build", build, "--target", "install_runner", "--", "-j2"],
                       check=True, capture_output=True, timeout=1800)

        with zipfile.ZipFile(os.path.join(build, "installers", "OrvanePluvexInstaller", "payloads", "OrvanePluvex_Payload.zip")) as z:
            self.assertEqual(z.namelist(), [
                "Orvane Pluvex.vst3/", "Orvane Pluvex.vst3/Contents/", "Orvane Pluvex.vst3/Contents/Resources/",
                "Orvane Pluvex.vst3/Contents/Resources/moduleinfo.json", "Orvane Pluvex.vst3/Contents/Resources/presets/",
                "Orvane Pluvex.vst3/" + os.path.dirname(BUNDLE_BINARY) + "/", "Orvane Pluvex.vst3/" + BUNDLE_BINARY])
        with zipfile.ZipFile(os.path.join(build, "installers", "OrvanePluvexInstaller", "payloads", "OrvanePluvex_Standalone_Payload.zip")) as z:
            self.assertEqual(z.namelist(), [APPLICATION, "data/", "data/impulse.wav"])

        places = self.install_places()
        self.run_runner(build, "install", places)
        self.assertEqual(tree(os.path.join(places["RUNNER_VST3"], "Orvane Pluvex.vst3")), tree(self.bundle))
        installed = tree(places["RUNNER_STANDALONE"])
        uninstaller = "Uninstall " + APPLICATION
        self.assertIn(uninstaller, installed)
        del installed[uninstaller]
        self.assertEqual(installed, tree(self.application))

        self.run_runner(build, "uninstall", places)
        self.assertEqual(os.listdir(places["RUNNER_VST3"]), [])

    def install_places(self):
        base = os.path.join(self.scratch, "installed")
        places = {"RUNNER_VST3": os.path.join(base, "VST3"), "RUNNER_STANDALONE": os.path.join(base, "Orvane Pluvex"),
                  "RUNNER_DESKTOP": os.path.join(base, "Desktop"), "RUNNER_START_MENU": os.path.join(base, "Menu")}
        os.makedirs(places["RUNNER_DESKTOP"])
        return places

    def run_runner(self, build, procedure, places):
        runner = os.path.join(build, "tests", "install_runner")
        environment = dict(os.environ, RUNNER_PROCEDURE=procedure, HOME=os.path.join(self.scratch, "home"),
                           XDG_DATA_HOME=os.path.join(self.scratch, "home", "data"))
        if WINDOWS:
            # Wine maps the Unix root to drive Z:.
            environment.update({k: "Z:" + v.replace("/", "\\") for k, v in places.items()})
            command = [os.path.join(ROOT, "tests", "support", "wine-run"), runner + ".exe"]
        else:
            environment.update(places)
            command = [runner]
        result = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
