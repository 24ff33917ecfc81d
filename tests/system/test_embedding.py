"""Embedding files with the assembler: the bytes and sizes that a program sees, a rebuild after
an input changed, and the clear stop for a file too large for its 32-bit size constant."""

import os
import shutil
import subprocess
import tempfile
import unittest

import support

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ODD_NAME = "odd name (2) & \"quoted\".dat"


def fnv1a(data):
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{value:016x}"


class Embedding(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="embedding-", dir=os.environ.get("EMBEDDING_SCRATCH"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.inputs = os.path.join(self.scratch, "inputs")
        os.mkdir(self.inputs)

    def write_inputs(self, first, second):
        for name, content in (("first.bin", first), (ODD_NAME, second)):
            with open(os.path.join(self.inputs, name), "wb") as f:
                f.write(content)

    def expected(self, *contents):
        return "".join(f"{len(c)} {fnv1a(c)} 0\n" for c in contents)

    def build_and_run(self, build):
        subprocess.run(["cmake", "--build", build], check=True, capture_output=True, timeout=300)
        program = os.path.join(build, "embedding_check")
        windows = support.build_path("INSTALLER_BUILD") == "windows"
        command = [os.path.join(ROOT, "tests", "support", "wine-run"), program + ".exe"] if windows else [program]
        return subprocess.run(command, check=True, capture_output=True, text=True, timeout=300).stdout.replace("\r", "")

    def test_a_program_sees_the_exact_bytes_and_sees_new_ones_after_a_rebuild(self):
        first, second = os.urandom(100003), b"x" * 5000 + bytes(17)
        self.write_inputs(first, second)
        build = os.path.join(self.scratch, "build")
        toolchain = os.environ.get("EMBEDDING_TOOLCHAIN", "")
        subprocess.run(["cmake", "-S", os.path.join(ROOT, "tests", "system", "embedding"), "-B", build, "-G", "Ninja",
                        f"-DINPUT_FOLDER={self.inputs}"] + ([f"-DCMAKE_TOOLCHAIN_FILE={toolchain}"] if toolchain else []),
                       check=True, capture_output=True, timeout=300)

        self.assertEqual(self.build_and_run(build), self.expected(first, second))

        # Same size, other bytes: only the assembly can notice.
        changed = bytes(reversed(first))
        self.write_inputs(changed, second)
        self.assertEqual(self.build_and_run(build), self.expected(changed, second))

    def test_a_file_of_2_gib_stops_the_build_with_the_reason(self):
        output = os.path.join(self.scratch, "resources.S")
        for size, stops in ((2 ** 31 - 1, False), (2 ** 31, True)):
            with self.subTest(size=size):
                big = os.path.join(self.inputs, "big.bin")
                with open(big, "wb") as f:
                    f.truncate(size)  # sparse: nothing is written
                result = subprocess.run(["cmake", f"-DOUTPUT={output}", "-DNAMESPACE=Check", f"-DSOURCES={big}",
                                         "-DIDENTIFIERS=big_bin", "-P", os.path.join(ROOT, "cmake", "EmbedResources.cmake")],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode != 0, stops, result.stderr)
                if stops:
                    self.assertIn("Check::big_binSize is a signed 32-bit integer", " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
