#!/usr/bin/env python3
"""Signs a Windows program or plug-in (or every one in a bundle folder) with Authenticode through osslsigncode, for the build.

    sign_file.py --osslsigncode TOOL (--pkcs12 FILE | --certificate FILE --key FILE)
                 [--timestamp URL] [--description TEXT] INPUT OUTPUT

OUTPUT may be INPUT. A file that already carries a signature is copied unchanged: a vendor's
own signature is never replaced. The key's password comes only from the environment variable
ORVANE_SIGN_PASSWORD and reaches osslsigncode through a pipe, never on a command line or in a
file. On any failure the reason is printed and the exit code is 1, so the build stops.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

PASSWORD_VARIABLE = "ORVANE_SIGN_PASSWORD"
SECURITY_DIRECTORY = 4  # the data directory that holds the Authenticode signature


class SigningError(Exception):
    pass


def has_signature(data, name):
    """Whether a PE file's certificate table is present."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        raise SigningError(f"{name} is not a Windows program or plug-in (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SigningError(f"{name} is not a Windows program or plug-in (no PE header)")
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, -1)
    if directories < optional:
        raise SigningError(f"{name} has an unknown optional header (magic {magic:#x})")
    count = struct.unpack_from("<I", data, directories - 4)[0]
    if count <= SECURITY_DIRECTORY:
        return False
    _, size = struct.unpack_from("<II", data, directories + 8 * SECURITY_DIRECTORY)
    return size > 0


def is_windows_binary(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def sign_folder(arguments):
    """A bundle or application folder: a copy of it, with every Windows binary in it signed."""
    if os.path.abspath(arguments.input) != os.path.abspath(arguments.output):
        shutil.rmtree(arguments.output, ignore_errors=True)
        shutil.copytree(arguments.input, arguments.output, symlinks=True)
    for folder, _, files in sorted(os.walk(arguments.output)):
        for file in sorted(files):
            path = os.path.join(folder, file)
            if not os.path.islink(path) and is_windows_binary(path):
                sign(argparse.Namespace(**{**vars(arguments), "input": path, "output": path}))


def sign(arguments):
    name = os.path.basename(arguments.input)
    with open(arguments.input, "rb") as f:
        data = f.read()

    if has_signature(data, name):
        print(f"{name} already carries a signature; left as it is")
        if os.path.abspath(arguments.input) != os.path.abspath(arguments.output):
            shutil.copyfile(arguments.input, arguments.output)
        return

    if arguments.pkcs12:
        key = ["-pkcs12", arguments.pkcs12]
    else:
        key = ["-certs", arguments.certificate, "-key", arguments.key]
    password = os.environ.get(PASSWORD_VARIABLE) or None
    command = [arguments.osslsigncode, "sign"] + key + ["-h", "sha256", "-n", arguments.description]
    if password is not None:
        command += ["-readpass", "-"]
    if arguments.timestamp:
        command += ["-ts", arguments.timestamp]

    folder = os.path.dirname(os.path.abspath(arguments.output))
    os.makedirs(folder, exist_ok=True)
    handle, signed = tempfile.mkstemp(prefix=".signing-", dir=folder)
    os.close(handle)
    os.remove(signed)  # osslsigncode refuses to write over a file
    try:
        result = subprocess.run(command + ["-in", arguments.input, "-out", signed],
                                input=password or "", capture_output=True, text=True)
        report = (result.stdout + result.stderr).strip()
        if result.returncode != 0 or not os.path.isfile(signed):
            reason = "osslsigncode could not read the key or certificate"
            if "password" in report.lower() or "mac verify failure" in report:
                given = "is wrong" if password else "is not set"
                reason = f"the key's password {given} (it is read from the environment variable {PASSWORD_VARIABLE})"
            elif "timestamp" in report.lower():
                reason = f"the time-stamp server {arguments.timestamp} did not answer"
            raise SigningError(f"signing {name} failed: {reason}.\nosslsigncode said:\n{report}")
        shutil.copymode(arguments.input, signed)
        os.replace(signed, arguments.output)
    finally:
        if os.path.exists(signed):
            os.remove(signed)
    print(f"signed {name}")


def main():
    parser = argparse.ArgumentParser(description="Authenticode-signs one file for the build.")
    parser.add_argument("--osslsigncode", required=True)
    parser.add_argument("--pkcs12")
    parser.add_argument("--certificate")
    parser.add_argument("--key")
    parser.add_argument("--timestamp")
    parser.add_argument("--description", default="Orvane Pluvex")
    parser.add_argument("input")
    parser.add_argument("output")
    arguments = parser.parse_args()

    if bool(arguments.pkcs12) == bool(arguments.certificate and arguments.key):
        parser.error("give either --pkcs12 or both --certificate and --key")

    try:
        if os.path.isdir(arguments.input):
            sign_folder(arguments)
        else:
            sign(arguments)
    except (SigningError, OSError) as error:
        print(f"error: {error}", file=sys.stderr)
        remove_unsigned(arguments)
        sys.exit(1)


def remove_unsigned(arguments):
    """Removes what a failed signing leaves at the output: the build's own program signed in
    place, or a copy being signed. Left there, it is newer than its inputs, so the next build
    would take it as made and pack or ship it unsigned. A vendor's folder is never removed."""
    output, same = arguments.output, os.path.abspath(arguments.input) == os.path.abspath(arguments.output)
    if os.path.isdir(output) and not os.path.islink(output):
        if not same:
            shutil.rmtree(output, ignore_errors=True)
    elif os.path.lexists(output):
        os.remove(output)
        print(f"removed {os.path.basename(output)}, which is not signed", file=sys.stderr)


if __name__ == "__main__":
    main()
