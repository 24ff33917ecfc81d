"""The winget manifests that the Windows build writes beside an installer, here the second
product's (tests/variants): valid against winget's schemas 1.10.0 (tests/data/winget, MIT
licence beside them), which refuse each required field broken; the finished installer's hash;
the switches, as winget hands them to the installer, in a real silent install whose uninstall
entry is the one the manifest names; and the exit codes, which are those of SilentRun.h.
"""

import copy
import hashlib
import json
import os
import re
import unittest

import jsonschema
import yaml

import support

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCHEMAS = os.path.join(ROOT, "tests", "data", "winget")
IDENTIFIER = "AcmeAudio.AcmeTremolo"
UNINSTALL_KEYS = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
GONE = object()

# The manifests: (kind, file name, schema).
MANIFESTS = [
    ("version", f"{IDENTIFIER}.yaml", "manifest.version.1.10.0.json"),
    ("installer", f"{IDENTIFIER}.installer.yaml", "manifest.installer.1.10.0.json"),
    ("locale", f"{IDENTIFIER}.locale.en-US.yaml", "manifest.defaultLocale.1.10.0.json"),
]

# Each required field broken: (manifest, path to the field, a value winget refuses, or GONE).
BROKEN = [
    ("version", ["PackageIdentifier"], "Acme Audio.Acme Tremolo"),
    ("version", ["PackageVersion"], GONE),
    ("version", ["DefaultLocale"], "English"),
    ("version", ["ManifestType"], "installer"),
    ("version", ["ManifestVersion"], GONE),
    ("installer", ["PackageIdentifier"], "AcmeTremolo"),
    ("installer", ["PackageVersion"], "2.3/1"),
    ("installer", ["Installers"], []),
    ("installer", ["Installers", 0, "Architecture"], "x86_64"),
    ("installer", ["Installers", 0, "InstallerUrl"], "downloads.example.com/AcmeTremoloInstaller.exe"),
    ("installer", ["Installers", 0, "InstallerSha256"], "F" * 63),
    ("installer", ["ExpectedReturnCodes", 0, "InstallerReturnCode"], 0),
    ("installer", ["ExpectedReturnCodes", 0, "ReturnResponse"], "crashed"),
    ("installer", ["ManifestType"], GONE),
    ("installer", ["ManifestVersion"], "1.10"),
    ("locale", ["PackageIdentifier"], GONE),
    ("locale", ["PackageVersion"], GONE),
    ("locale", ["PackageLocale"], "en_US"),
    ("locale", ["Publisher"], "A"),
    ("locale", ["PackageName"], GONE),
    ("locale", ["License"], "no"),
    ("locale", ["ShortDescription"], "x" * 257),
    ("locale", ["ManifestType"], "version"),
    ("locale", ["ManifestVersion"], GONE),
]

# Codes that winget has a response of its own for (the rest are the vendor's to support).
SPECIFIC_RESPONSES = {
    "badCommandLine": "invalidParameter",
    "writeFailed": "diskFull",
    "fileInUse": "fileInUse",
    "alreadyRunning": "installInProgress",
    "newerInstalled": "downgrade",
}


def installer_exit_codes():
    """SilentRun::ExitCode's names and numbers, as the header defines them."""
    with open(os.path.join(ROOT, "src", "app", "SilentRun.h"), encoding="utf-8") as f:
        enum = re.search(r"enum ExitCode\s*\{(.*?)\}", f.read(), re.S).group(1)
    return {name: int(number) for name, number in re.findall(r"(\w+)\s*=\s*(\d+)", enum)}


def broken(manifest, path, value):
    manifest = copy.deepcopy(manifest)
    holder = manifest
    for step in path[:-1]:
        holder = holder[step]
    if value is GONE:
        del holder[path[-1]]
    else:
        holder[path[-1]] = value
    return manifest


class WingetManifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.installer = support.build_path("SECOND_INSTALLER")
        cls.folder = os.path.join(os.path.dirname(cls.installer), "winget")
        cls.manifests, cls.validators = {}, {}
        for kind, name, schema in MANIFESTS:
            with open(os.path.join(cls.folder, name), encoding="utf-8") as f:
                cls.manifests[kind] = yaml.safe_load(f)
            with open(os.path.join(SCHEMAS, schema), encoding="utf-8") as f:
                cls.validators[kind] = jsonschema.Draft7Validator(
                    json.load(f), format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)

    def test_the_manifests_are_valid_and_each_broken_required_field_is_refused(self):
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(name for _, name, _ in MANIFESTS))
        for kind, manifest in self.manifests.items():
            with self.subTest(kind):
                self.assertEqual(list(self.validators[kind].iter_errors(manifest)), [])
                self.assertEqual((manifest["PackageIdentifier"], manifest["PackageVersion"]), (IDENTIFIER, "2.3.1"))
        self.assertEqual(self.manifests["version"]["DefaultLocale"], self.manifests["locale"]["PackageLocale"])

        for kind, path, value in BROKEN:
            with self.subTest(f"{kind}: {path} = {value!r}"[:120]):
                self.assertFalse(self.validators[kind].is_valid(broken(self.manifests[kind], path, value)))

        # The table breaks every field that a schema requires.
        for kind, manifest in self.manifests.items():
            required = set(self.validators[kind].schema["required"])
            self.assertEqual(required - {path[0] for broken_kind, path, _ in BROKEN if broken_kind == kind}, set(), kind)
        installer_required = self.validators["installer"].schema["definitions"]["Installer"]["required"]
        self.assertEqual(set(installer_required) - {path[2] for _, path, _ in BROKEN if path[:1] == ["Installers"] and len(path) > 2}, set())

    def test_each_expected_return_code_is_an_exit_code_of_the_installer(self):
        codes = installer_exit_codes()
        expected = self.manifests["installer"]["ExpectedReturnCodes"]
        numbers = [entry["InstallerReturnCode"] for entry in expected]
        self.assertEqual(sorted(numbers), sorted(number for number in codes.values() if number != 0))
        responses = {entry["InstallerReturnCode"]: entry["ReturnResponse"] for entry in expected}
        for name, response in SPECIFIC_RESPONSES.items():
            with self.subTest(name):
                self.assertEqual(responses[codes[name]], response)

    def test_the_hash_the_switches_and_the_entry_are_the_installers(self):
        manifest = self.manifests["installer"]
        with open(self.installer, "rb") as f:
            self.assertEqual(manifest["Installers"][0]["InstallerSha256"], hashlib.sha256(f.read()).hexdigest().upper())

        # winget puts the switches of a mode after the installer's path, with <LOGPATH> replaced
        # (in a folder of the user's, whose name may hold a space); Windows splits that line.
        switches = manifest["InstallerSwitches"]
        self.assertEqual(set(manifest["InstallModes"]), {"interactive", "silent", "silentWithProgress"})
        log = "C:\\winget logs\\Acme Tremolo.log"
        entry = manifest["AppsAndFeaturesEntries"][0]
        with support.xvfb() as display, support.wine_prefix(display.display) as prefix:
            os.makedirs(os.path.dirname(prefix.unix_path(log)))
            for mode in ("Silent", "SilentWithProgress"):
                with self.subTest(mode):
                    line = switches[mode] + " " + switches["Log"].replace("<LOGPATH>", log)
                    result = prefix.run([self.installer] + support.split_windows_command_line(line),
                                        timeout=180, capture_output=True)
                    # The status text goes to the log that winget asked for.
                    self.assertTrue(os.path.isfile(prefix.unix_path(log)), f"no log; exit code {result.returncode}")
                    with open(prefix.unix_path(log), encoding="utf-8", errors="replace") as f:
                        written = f.read()
                    os.remove(prefix.unix_path(log))
                    self.assertEqual(result.returncode, 0, written)
                    self.assertNotEqual(written.strip(), "")

            # The entry that the install wrote is the one the manifest names, with its values.
            query = prefix.run(["reg", "query", UNINSTALL_KEYS + entry["ProductCode"]], capture_output=True, text=True)
            self.assertEqual(query.returncode, 0, f"no uninstall entry {entry['ProductCode']}")
            values = {}
            for row in query.stdout.splitlines():
                parts = row.strip().split(None, 2)
                if len(parts) == 3 and parts[1] == "REG_SZ":
                    values[parts[0]] = parts[2]
        for name in ("DisplayName", "Publisher", "DisplayVersion"):
            self.assertEqual(values.get(name), entry[name], name)
        locale = self.manifests["locale"]
        self.assertEqual((locale["PackageName"], locale["Publisher"]), (entry["DisplayName"], entry["Publisher"]))


if __name__ == "__main__":
    unittest.main()
