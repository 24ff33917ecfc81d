"""The two payload archives that a build embeds, and the tool that packs and checks them."""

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
    """(archive path, entry name, mode, the file it was packed from) for the build under test."""
    folder = support.build_path("PAYLOAD_DIR")
    standalone_name = "Orvane Pluvex.exe" if support.build_path("INSTALLER_BUILD") == "windows" else "Orvane Pluvex"
    return [
        (os.path.join(folder, "OrvanePluvex_Payload.zip"), "Orvane Pluvex.vst3", 0o666,
         support.build_path("PLUGIN_PAYLOAD_FILE")),
        (os.path.join(folder, "OrvanePluvex_Standalone_Payload.zip"), standalone_name, 0o777,
         support.build_path("STANDALONE_PAYLOAD_FILE")),
    ]


class BuiltArchives(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="payload-test-")
        self.addCleanup(shutil.rmtree, self.scratch)

    def test_have_the_layout_that_the_installer_relies_on(self):
        for archive, name, mode, _ in archives():
            with self.subTest(archive=os.path.basename(archive)):
                payload_archive.check(archive, name, mode)

    def test_extract_to_exactly_one_file_equal_to_the_packed_one(self):
        for archive, name, _, source in archives():
            with self.subTest(archive=os.path.basename(archive)):
                target = os.path.join(self.scratch, os.path.basename(archive))
                os.mkdir(target)
                subprocess.run(["unzip", "-q", archive, "-d", target], check=True, timeout=60)
                self.assertEqual(os.listdir(target), [name])
                with open(os.path.join(target, name), "rb") as extracted, open(source, "rb") as original:
                    self.assertEqual(extracted.read(), original.read())

    def test_local_headers_hold_no_sizes_so_readers_must_use_the_central_directory(self):
        for archive, name, _, source in archives():
            with self.subTest(archive=os.path.basename(archive)):
                with open(archive, "rb") as f:
                    crc, compressed, uncompressed = struct.unpack_from("<III", f.read(30), 14)
                self.assertEqual((crc, compressed, uncompressed), (0, 0, 0))
                with zipfile.ZipFile(archive) as z:
                    self.assertEqual(z.getinfo(name).file_size, os.path.getsize(source))

    def test_packing_the_same_file_again_gives_the_same_bytes(self):
        for archive, name, mode, source in archives():
            with self.subTest(archive=os.path.basename(archive)):
                again = os.path.join(self.scratch, "again.zip")
                payload_archive.pack(source, name, mode, again)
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

    def test_refuses_a_folder_and_an_archive_of_several_entries(self):
        with self.assertRaises(payload_archive.LayoutError) as refusal:
            payload_archive.pack(self.scratch, "Orvane Pluvex.vst3", 0o666, os.path.join(self.scratch, "x.zip"))
        self.assertIn("single regular file", str(refusal.exception))

        two = os.path.join(self.scratch, "two.zip")
        with zipfile.ZipFile(two, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("Orvane Pluvex.vst3", b"a")
            z.writestr("readme.txt", b"b")
        self.expect_refused(two, "exactly one entry")

    def test_the_command_line_reports_the_reason_and_fails(self):
        result = subprocess.run([sys.executable, payload_archive.__file__, "check", self.good, "Other.vst3", "0666"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("must be named \"Other.vst3\"", result.stderr)


if __name__ == "__main__":
    unittest.main()
