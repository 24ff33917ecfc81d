"""The two payload archives that a build embeds, and the tool that packs and checks them."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

import support

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import payload_archive  # noqa: E402


def archives():
    """(archive path, entry name, mode, the file or folder it was packed from, beside) for the
    build under test."""
    folder = support.build_path("PAYLOAD_DIR")
    standalone_name = "Orvane Pluvex.exe" if support.build_path("INSTALLER_BUILD") == "windows" else "Orvane Pluvex"
    return [
        (os.path.join(folder, "OrvanePluvex_Payload.zip"), "Orvane Pluvex.vst3", 0o666,
         support.build_path("PLUGIN_PAYLOAD_FILE"), False),
        (os.path.join(folder, "OrvanePluvex_Standalone_Payload.zip"), standalone_name, 0o777,
         support.build_path("STANDALONE_PAYLOAD_FILE"), True),
    ]


def tree(folder):
    """{relative path: bytes, or None for a folder} of everything below `folder`."""
    found = {}
    for current, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(current, name), folder)] = None
        for name in files:
            with open(os.path.join(current, name), "rb") as f:
                found[os.path.relpath(os.path.join(current, name), folder)] = f.read()
    return found


def expected_tree(source, name, beside):
    """What extracting the archive packed from `source` must give."""
    if os.path.isfile(source):
        with open(source, "rb") as f:
            return {name: f.read()}
    inner = tree(source)
    if beside:
        return inner
    return {name: None, **{os.path.join(name, path): content for path, content in inner.items()}}


class BuiltArchives(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="payload-test-")
        self.addCleanup(shutil.rmtree, self.scratch)

    def test_have_the_layout_that_the_installer_relies_on(self):
        for archive, name, mode, _, beside in archives():
            with self.subTest(archive=os.path.basename(archive)):
                payload_archive.check(archive, name, mode, beside)

    def test_extract_to_exactly_what_was_packed(self):
        for archive, name, _, source, beside in archives():
            with self.subTest(archive=os.path.basename(archive)):
                target = os.path.join(self.scratch, os.path.basename(archive))
                os.mkdir(target)
                subprocess.run(["unzip", "-q", archive, "-d", target], check=True, timeout=60)
                self.assertEqual(tree(target), expected_tree(source, name, beside))

    def test_local_headers_hold_no_sizes_so_readers_must_use_the_central_directory(self):
        for archive, name, _, source, beside in archives():
            with self.subTest(archive=os.path.basename(archive)):
                with open(archive, "rb") as f:
                    crc, compressed, uncompressed = struct.unpack_from("<III", f.read(30), 14)
                self.assertEqual((crc, compressed, uncompressed), (0, 0, 0))
                with zipfile.ZipFile(archive) as z:
                    sizes = {i.filename.rstrip("/"): i.file_size for i in z.infolist() if not i.is_dir()}
                expected = {path.replace(os.sep, "/"): len(content)
                            for path, content in expected_tree(source, name, beside).items() if content is not None}
                self.assertEqual(sizes, expected)

    def test_packing_the_same_file_again_gives_the_same_bytes(self):
        for archive, name, mode, source, beside in archives():
            with self.subTest(archive=os.path.basename(archive)):
                again = os.path.join(self.scratch, "again.zip")
                payload_archive.pack(source, name, mode, again, beside)
                with open(archive, "rb") as built, open(again, "rb") as repacked:
                    self.assertEqual(built.read(), repacked.read())


class LayoutCheck(unittest.TestCase):
    """The build refuses an archive that the installer could not rely on, and says why."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="payload-check-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.payload = os.path.join(self.scratch, "payload.bin")
        with open(self.payload, "wb") as f:
            f.write(os.urandom(5000) + bytes(20000))
        self.good = os.path.join(self.scratch, "good.zip")
        payload_archive.pack(self.payload, "Orvane Pluvex.vst3", 0o666, self.good)

    def variant(self, change):
        with open(self.good, "rb") as f:
            data = bytearray(f.read())
        change(data)
        path = tempfile.mktemp(suffix=".zip", dir=self.scratch)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def expect_refused(self, path, reason, name="Orvane Pluvex.vst3", mode=0o666):
        with self.assertRaises(payload_archive.LayoutError) as refusal:
            payload_archive.check(path, name, mode)
        self.assertIn(reason, str(refusal.exception))

    def test_refuses_archives_that_break_the_layout(self):
        central = lambda data: data.rfind(b"PK\x01\x02")  # noqa: E731
        cases = [
            ("wrong entry name", self.good, "must be named", {"name": "Orvane Pluvex.exe"}),
            ("wrong mode", self.good, "external attributes", {"mode": 0o777}),
            ("archive comment", self.variant(lambda d: d.extend(b"hello")), "end-of-central-directory"),
            ("sizes in the local header",
             self.variant(lambda d: d.__setitem__(slice(22, 26), struct.pack("<I", 25000))), "zero CRC-32 and sizes"),
            ("stored, not deflated",
             self.variant(lambda d: d.__setitem__(slice(central(d) + 10, central(d) + 12), b"\0\0")), "deflated"),
            ("made on another host",
             self.variant(lambda d: d.__setitem__(slice(central(d) + 4, central(d) + 6), b"\x14\x00")), "0x0314"),
            ("corrupt data", self.variant(lambda d: d.__setitem__(100, d[100] ^ 0xFF)), ""),
        ]
        for label, path, reason, *options in cases:
            with self.subTest(label):
                self.expect_refused(path, reason, **(options[0] if options else {}))

    def test_refuses_an_archive_of_several_entries_beside_a_single_file(self):
        folder = os.path.join(self.scratch, "two")
        os.mkdir(folder)
        for name in ("Orvane Pluvex.vst3", "readme.txt"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"a")
        two = os.path.join(self.scratch, "two.zip")
        payload_archive.pack(folder, "Orvane Pluvex.vst3", 0o666, two, beside=True)
        self.expect_refused(two, "exactly one entry")

    def test_the_command_line_reports_the_reason_and_fails(self):
        result = subprocess.run([sys.executable, payload_archive.__file__, "check", self.good, "Other.vst3", "0666"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("must be named \"Other.vst3\"", result.stderr)


class UninstallerPacking(unittest.TestCase):
    """The uninstaller that an installer carries: its parts make the program again, the picture
    between them lies stored in place, and a program that does not hold the picture exactly
    once stops the build."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="payload-uninstaller-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.picture = os.urandom(7000)

    def pack(self, program):
        paths = [os.path.join(self.scratch, name) for name in ("uninstaller.program", "picture.jpg", "uninstaller.zip")]
        for path, content in zip(paths, (program, self.picture)):
            with open(path, "wb") as f:
                f.write(content)
        payload_archive.pack_uninstaller(*paths)
        return paths[2]

    def test_the_parts_make_the_program_and_the_picture_is_stored_in_place(self):
        program = bytes(30000) + self.picture + b"code" * 5000
        archive = self.pack(program)

        with zipfile.ZipFile(archive) as z:
            parts = z.infolist()
            self.assertEqual([p.filename for p in parts], ["program-start", "picture", "program-end"])
            self.assertEqual(b"".join(z.read(p) for p in parts), program)
            self.assertEqual([p.compress_type for p in parts], [zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED])
        with open(archive, "rb") as f:
            self.assertIn(self.picture, f.read())
        self.assertLess(os.path.getsize(archive), len(self.picture) + 1000)

    def test_a_program_without_the_picture_exactly_once_is_refused(self):
        for label, program, reason in [("missing", b"code" * 100, "is not in the program"),
                                       ("twice", self.picture + b"code" + self.picture, "in the program twice")]:
            with self.subTest(label), self.assertRaises(payload_archive.LayoutError) as refusal:
                self.pack(program)
            self.assertIn(reason, str(refusal.exception))
            self.assertFalse(os.path.exists(os.path.join(self.scratch, "uninstaller.zip")))


class FolderPacking(unittest.TestCase):
    """A bundle folder becomes a tree under the plug-in's name; an application folder its
    contents at the root; anything the installer would refuse stops the packing."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="payload-tree-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.bundle = os.path.join(self.scratch, "Vendor Name.vst3")
        self.write("Vendor Name.vst3/Contents/x86_64-linux/Orvane Pluvex.so", os.urandom(3000), 0o755)
        self.write("Vendor Name.vst3/Contents/Resources/moduleinfo.json", b"{}")
        os.makedirs(os.path.join(self.bundle, "Contents", "Resources", "empty"))
        self.application = os.path.join(self.scratch, "app")
        self.write("app/Orvane Pluvex", b"application", 0o755)
        self.write("app/lib/helper.so", b"helper")

    def write(self, relative, content, mode=0o644):
        path = os.path.join(self.scratch, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, mode)

    def test_a_bundle_is_packed_as_a_sorted_tree_under_the_plugin_name(self):
        archive = os.path.join(self.scratch, "plugin.zip")
        payload_archive.pack(self.bundle, "Orvane Pluvex.vst3", 0o666, archive)
        payload_archive.check(archive, "Orvane Pluvex.vst3", 0o666)

        with zipfile.ZipFile(archive) as z:
            listing = [(i.filename, i.external_attr >> 16) for i in z.infolist()]
        self.assertEqual(listing, [
            ("Orvane Pluvex.vst3/", 0o40777),
            ("Orvane Pluvex.vst3/Contents/", 0o40777),
            ("Orvane Pluvex.vst3/Contents/Resources/", 0o40777),
            ("Orvane Pluvex.vst3/Contents/Resources/empty/", 0o40777),
            ("Orvane Pluvex.vst3/Contents/Resources/moduleinfo.json", 0o100666),
            ("Orvane Pluvex.vst3/Contents/x86_64-linux/", 0o40777),
            ("Orvane Pluvex.vst3/Contents/x86_64-linux/Orvane Pluvex.so", 0o100777),
        ])

        again = os.path.join(self.scratch, "again.zip")
        payload_archive.pack(self.bundle, "Orvane Pluvex.vst3", 0o666, again)
        with open(archive, "rb") as first, open(again, "rb") as second:
            self.assertEqual(first.read(), second.read())

    def test_an_application_folder_is_packed_at_the_root(self):
        archive = os.path.join(self.scratch, "application.zip")
        payload_archive.pack(self.application, "Orvane Pluvex", 0o777, archive, beside=True)
        payload_archive.check(archive, "Orvane Pluvex", 0o777, beside=True)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.namelist(), ["Orvane Pluvex", "lib/", "lib/helper.so"])

    def test_refuses_what_the_installer_would_refuse(self):
        def link():
            os.symlink("/etc", os.path.join(self.bundle, "Contents", "link"))

        cases = [
            ("link", link, "links cannot be packed"),
            ("names equal ignoring case",
             lambda: self.write("Vendor Name.vst3/Contents/resources/x", b"x"), "differ only in case"),
            ("file names equal ignoring case",
             lambda: self.write("Vendor Name.vst3/Contents/Resources/MODULEINFO.json", b"x"), "differ only in case"),
            ("backslash", lambda: self.write("Vendor Name.vst3/Contents/a\\b", b"x"), "backslashes"),
            ("trailing dot", lambda: self.write("Vendor Name.vst3/Contents/a.", b"x"), "ending in a dot"),
        ]
        for label, spoil, reason in cases:
            with self.subTest(label):
                shutil.rmtree(self.bundle)
                self.write("Vendor Name.vst3/Contents/x86_64-linux/Orvane Pluvex.so", b"so", 0o755)
                self.write("Vendor Name.vst3/Contents/Resources/moduleinfo.json", b"{}")
                spoil()
                archive = os.path.join(self.scratch, "refused.zip")
                with self.assertRaises(payload_archive.LayoutError) as refusal:
                    payload_archive.pack(self.bundle, "Orvane Pluvex.vst3", 0o666, archive)
                self.assertIn(reason, str(refusal.exception))
                self.assertFalse(os.path.exists(archive))

        with self.assertRaises(payload_archive.LayoutError) as refusal:
            payload_archive.pack(self.application, "Orvane Pluvex.exe", 0o777,
                                 os.path.join(self.scratch, "a.zip"), beside=True)
        self.assertIn("must hold the file \"Orvane Pluvex.exe\"", str(refusal.exception))


class SharedNameRules(unittest.TestCase):
    """The packer's rules and the installer's (tests/engine/EntryNamesTests.cpp) against one table."""

    def test_the_packer_takes_exactly_the_names_that_the_installer_takes(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "data", "entry-names.json"), encoding="utf-8") as f:
            table = json.load(f)
        for case in table["paths"]:
            with self.subTest(case["path"]):
                self.assertEqual(payload_archive.is_safe_path(case["path"]), case["safe"])
        for a, b in table["sameIgnoringCase"]:
            self.assertEqual(payload_archive.folded(a), payload_archive.folded(b), (a, b))
        for a, b in table["differentIgnoringCase"]:
            self.assertNotEqual(payload_archive.folded(a), payload_archive.folded(b), (a, b))


if __name__ == "__main__":
    unittest.main()
