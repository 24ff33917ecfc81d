#!/usr/bin/python3
"""Writes the winget manifests of a finished installer: the version, installer and
default-locale manifests of schema 1.10.0, as the Windows Package Manager's repository takes them.

    winget_manifest.py <facts.txt> <SilentRun.h> <installer.exe> <folder>

into <folder> as <PackageIdentifier>.yaml, <PackageIdentifier>.installer.yaml and
<PackageIdentifier>.locale.<PackageLocale>.yaml. <facts.txt> holds one Name=value to a line
(cmake/WingetManifest.cmake writes it from the product's identity and options). The exit codes come from the enum ExitCode of SilentRun.h,
each mapped by its name to the response that winget shows for it; a code without a response
stops the build, so that a new one is never left out of the manifest.
"""

import hashlib
import json
import os
import re
import sys

MANIFEST_VERSION = "1.10.0"

# What winget tells the user for each of the installer's exit codes (0 is success).
RETURN_RESPONSES = {
    "failed": "contactSupport",
    "badCommandLine": "invalidParameter",
    "damagedInstaller": "contactSupport",
    "accessDenied": "blockedByPolicy",
    "writeFailed": "diskFull",
    "registrationFailed": "contactSupport",
    "fileInUse": "fileInUse",
    "alreadyRunning": "installInProgress",
    "newerInstalled": "downgrade",
}

# How winget starts the installer. The log's path may hold spaces (a user's profile folder):
# quoted, Windows hands it to the installer as one argument.
SWITCHES = {
    "Silent": "--silent",
    "SilentWithProgress": "--silent",
    "Log": '--log="<LOGPATH>"',
}


def read_facts(path):
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if line.strip())


def exit_codes(header):
    """The (name, number) pairs of SilentRun::ExitCode."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    body = re.search(r"enum\s+ExitCode\s*\{(.*?)\}", text, re.S)
    if body is None:
        raise SystemExit(f"{header}: no enum ExitCode")
    codes = re.findall(r"^\s*(\w+)\s*=\s*(\d+)", body.group(1), re.M)
    if not codes:
        raise SystemExit(f"{header}: enum ExitCode has no numbered codes")
    return [(name, int(number)) for name, number in codes]


def expected_return_codes(header):
    expected = []
    for name, number in exit_codes(header):
        if number == 0:
            continue
        if name not in RETURN_RESPONSES:
            raise SystemExit(f"{header}: exit code {name} ({number}) has no winget response in {__file__}")
        expected.append({"InstallerReturnCode": number, "ReturnResponse": RETURN_RESPONSES[name]})
    return expected


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest().upper()


def yaml_lines(value, indent=""):
    """A block of YAML for a mapping or a list; every text is double-quoted (a JSON string is a
    YAML one), so that no version reads as a number and no name needs escaping of its own."""
    lines = []
    items = value.items() if isinstance(value, dict) else (("-", item) for item in value)
    for key, item in items:
        lead = f"{indent}- " if key == "-" else f"{indent}{key}:"
        if isinstance(item, (dict, list)):
            block = yaml_lines(item, indent + "  ")
            if key == "-":
                # A list's mapping starts on the dash's own line.
                lines.append(lead + block[0].lstrip())
                lines.extend(block[1:])
            else:
                lines.append(lead)
                lines.extend(block)
        else:
            text = str(item) if isinstance(item, int) else json.dumps(item, ensure_ascii=False)
            lines.append(f"{lead} {text}" if key != "-" else lead + text)
    return lines


def write_manifest(path, manifest_type, fields):
    fields = dict(fields, ManifestType=manifest_type, ManifestVersion=MANIFEST_VERSION)
    schema = f"https://aka.ms/winget-manifest.{manifest_type.lower()}.{MANIFEST_VERSION}.schema.json"
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(f"# yaml-language-server: $schema={schema}\n\n")
        f.write("\n".join(yaml_lines(fields)) + "\n")


def main(facts_path, header, installer, folder):
    facts = read_facts(facts_path)
    stem = os.path.join(folder, facts["PackageIdentifier"])
    version_path, installer_path = stem + ".yaml", stem + ".installer.yaml"
    locale_path = f"{stem}.locale.{facts['PackageLocale']}.yaml"
    os.makedirs(folder, exist_ok=True)

    # The folder is this installer's: manifests of an earlier name would not match it.
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name.endswith(".yaml") and path not in (version_path, installer_path, locale_path):
            os.remove(path)
    package = {"PackageIdentifier": facts["PackageIdentifier"], "PackageVersion": facts["PackageVersion"]}

    write_manifest(version_path, "version", dict(package, DefaultLocale=facts["PackageLocale"]))

    write_manifest(installer_path, "installer", dict(
        package,
        InstallerType="exe",
        Scope="machine",
        InstallModes=["interactive", "silent", "silentWithProgress"],
        InstallerSwitches=SWITCHES,
        ExpectedReturnCodes=expected_return_codes(header),
        UpgradeBehavior="install",
        # The entry that the install writes: its key's name, and the values winget matches.
        AppsAndFeaturesEntries=[{
            "DisplayName": facts["PackageName"],
            "Publisher": facts["Publisher"],
            "DisplayVersion": facts["PackageVersion"],
            "ProductCode": facts["ProductCode"],
        }],
        Installers=[{
            "Architecture": "x64",
            "InstallerUrl": facts["InstallerUrl"],
            "InstallerSha256": sha256(installer),
        }]))

    write_manifest(locale_path, "defaultLocale", dict(
        package,
        PackageLocale=facts["PackageLocale"],
        Publisher=facts["Publisher"],
        PackageName=facts["PackageName"],
        License=facts["License"],
        ShortDescription=facts["ShortDescription"]))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
