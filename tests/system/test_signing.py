"""A signed release build of the Windows installer, made with a throw-away certificate
authority: the installer and the plug-in and application it installs verify against that
authority, a file that came signed stays as it came, and a wrong password stops the build.

The build goes into a folder of its own below this build's folder and reuses the compiler
cache, so only the linking and signing are new work.
"""

import os
import shutil
import subprocess
import unittest

import support

PASSWORD = "throw-away password"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=1500, **kwargs)


def make_certificates(folder):
    """A CA, and a code-signing certificate it issued, as PEM files and a PKCS#12 file."""
    def openssl(*args, env=None):
        result = run(["openssl"] + list(args), cwd=folder, env=env)
        assert result.returncode == 0, result.stderr

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Throw-away Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr",
            "-subj", "/CN=Orvane Audio Systems")
    with open(os.path.join(folder, "signer.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "signer.pem", "-days", "2", "-extfile", "signer.ext")
    openssl("pkcs12", "-export", "-out", "signer.p12", "-inkey", "signer.key", "-in", "signer.pem",
            "-passout", "env:ORVANE_SIGN_PASSWORD", env=dict(os.environ, ORVANE_SIGN_PASSWORD=PASSWORD))


class SignedBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = support.build_path("SIGNING_WORK_DIR")
        shutil.rmtree(cls.folder, ignore_errors=True)
        os.makedirs(cls.folder)
        make_certificates(cls.folder)
        cls.ca = os.path.join(cls.folder, "ca.pem")

        # A vendor's application that came signed already, by the vendor's other certificate.
        presigned_folder = os.path.join(cls.folder, "vendor")
        os.makedirs(presigned_folder)
        cls.presigned = os.path.join(presigned_folder, "Orvane Pluvex.exe")
        result = run(["osslsigncode", "sign", "-certs", os.path.join(cls.folder, "signer.pem"),
                      "-key", os.path.join(cls.folder, "signer.key"), "-n", "vendor's own",
                      "-in", support.build_path("STANDALONE_PAYLOAD_FILE"), "-out", cls.presigned])
        assert result.returncode == 0, result.stdout + result.stderr

        cls.build = os.path.join(cls.folder, "build")
        result = run(["cmake", "-S", support.build_path("SOURCE_DIR"), "-B", cls.build, "-G", "Ninja",
                      "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                      "-DCMAKE_TOOLCHAIN_FILE=" + support.build_path("TOOLCHAIN_FILE"),
                      "-DORVANE_SIGN_PKCS12=" + os.path.join(cls.folder, "signer.p12"),
                      "-DORVANE_STANDALONE_FILE=" + cls.presigned])
        assert result.returncode == 0, result.stdout + result.stderr
        cls.installer = os.path.join(cls.build, "OrvanePluvexInstaller.exe")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def build_with_password(self, password):
        return run(["nice", "cmake", "--build", self.build, "-j", "2", "--target", "OrvanePluvexInstaller"],
                   env=dict(os.environ, ORVANE_SIGN_PASSWORD=password))

    def assert_verifies(self, path):
        result = run(["osslsigncode", "verify", "-CAfile", self.ca, "-in", path])
        self.assertEqual(result.returncode, 0, f"{path}:\n{result.stdout}{result.stderr}")
        self.assertIn("Signature verification: ok", result.stdout, path)

    def test_wrong_password_stops_the_build_then_the_right_one_signs_everything(self):
        failed = self.build_with_password("not the password")
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn("the key's password is wrong (it is read from the environment variable ORVANE_SIGN_PASSWORD)",
                      failed.stdout + failed.stderr)
        self.assertFalse(os.path.exists(self.installer))

        built = self.build_with_password(PASSWORD)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        # The vendor's signed application needs no password: whichever build reached it first.
        self.assertIn("already carries a signature; left as it is", failed.stdout + built.stdout)
        self.assert_verifies(self.installer)

        # The password is nowhere in the build folder.
        for root, _, files in os.walk(self.build):
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    self.assertNotIn(PASSWORD.encode(), f.read(), os.path.join(root, name))

        # What the signed installer puts on disk, and its uninstaller copy, verify too.
        with support.xvfb() as display, support.wine_prefix(display.display) as prefix:
            result = prefix.run([self.installer, "--silent"], timeout=180, capture_output=True)
            self.assertEqual(result.returncode, 0)
            plugin = prefix.unix_path(r"C:\Program Files\Common Files\VST3\Orvane Pluvex.vst3")
            folder = prefix.unix_path(r"C:\Program Files\Orvane Audio Systems\Orvane Pluvex")
            application = os.path.join(folder, "Orvane Pluvex.exe")
            for installed in (plugin, application, os.path.join(folder, "Uninstall Orvane Pluvex.exe")):
                self.assert_verifies(installed)
            with open(application, "rb") as installed, open(self.presigned, "rb") as vendor:
                self.assertEqual(installed.read(), vendor.read(), "a signed file is packed as it came")


if __name__ == "__main__":
    unittest.main()
