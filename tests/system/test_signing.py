"""The Windows installer signed as a vendor's release build signs it, with a throw-away
certificate authority: the installer, and the plug-in, application and uninstaller that it
installs, verify against that authority; the installed uninstaller is the signed program byte
for byte; a file that came signed stays as it came; a wrong password stops the build.

The signed installer is one more installer of this build (tests/variants/signed), so making it
costs a pack, two links and the signing; the keys it signs with are made afresh here.
"""

import glob
import hashlib
import os
import shutil
import subprocess
import unittest

import yaml

import support

PASSWORD = "throw-away password"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=500, **kwargs)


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
        cls.folder = support.build_path("SIGNING_KEYS")
        shutil.rmtree(cls.folder, ignore_errors=True)
        os.makedirs(cls.folder)
        make_certificates(cls.folder)
        cls.ca = os.path.join(cls.folder, "ca.pem")

        # A vendor's application that came signed already, by the vendor's other certificate.
        os.makedirs(os.path.join(cls.folder, "vendor"))
        cls.presigned = os.path.join(cls.folder, "vendor", "Orvane Pluvex.exe")
        result = run(["osslsigncode", "sign", "-certs", os.path.join(cls.folder, "signer.pem"),
                      "-key", os.path.join(cls.folder, "signer.key"), "-n", "vendor's own",
                      "-in", support.build_path("STANDALONE_PAYLOAD_FILE"), "-out", cls.presigned])
        assert result.returncode == 0, result.stdout + result.stderr

        # What an earlier run signed with its own keys goes, so that only this run's build is seen.
        cls.build = support.build_path("BUILD_DIR")
        cls.installer = support.build_path("SIGNED_INSTALLER")
        cls.uninstaller = support.build_path("SIGNED_UNINSTALLER_PROGRAM")
        cls.own_files = os.path.dirname(cls.uninstaller)
        for made in [cls.installer, cls.uninstaller] + glob.glob(os.path.join(cls.own_files, "payloads", "*.zip")):
            if os.path.exists(made):
                os.remove(made)
        shutil.rmtree(os.path.join(cls.own_files, "signed"), ignore_errors=True)
        shutil.rmtree(os.path.join(os.path.dirname(cls.installer), "winget"), ignore_errors=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def build_with_password(self, password):
        return run(["cmake", "--build", self.build, "--target", "signed_installer"],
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
        # Nothing unsigned is left that the next build would take as made.
        self.assertFalse(os.path.exists(self.installer))
        self.assertFalse(os.path.exists(self.uninstaller))

        built = self.build_with_password(PASSWORD)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        # The vendor's signed application needs no password: whichever build reached it first.
        self.assertIn("already carries a signature; left as it is", failed.stdout + built.stdout)
        # Nothing of JUCE or of the installer's code was compiled: only this installer's own data.
        compiled = [line for line in (failed.stdout + built.stdout).splitlines() if "Building CXX object" in line]
        self.assertEqual([line for line in compiled if "signed_installer" not in line], [])
        self.assert_verifies(self.installer)
        self.assert_verifies(self.uninstaller)

        # The winget manifest, written after the signing, has the signed file's hash.
        manifest = os.path.join(os.path.dirname(self.installer), "winget", "OrvaneAudioSystems.OrvanePluvex.installer.yaml")
        with open(manifest, encoding="utf-8") as f, open(self.installer, "rb") as signed:
            self.assertEqual(yaml.safe_load(f)["Installers"][0]["InstallerSha256"], hashlib.sha256(signed.read()).hexdigest().upper())

        # The password is nowhere in what the build wrote for it.
        written = [os.path.join(self.build, name) for name in ("CMakeCache.txt", "build.ninja", ".ninja_log")]
        for root, _, files in os.walk(self.own_files):
            written += [os.path.join(root, name) for name in files]
        for path in written:
            with open(path, "rb") as f:
                self.assertNotIn(PASSWORD.encode(), f.read(), path)

        # What the signed installer puts on disk verifies too, and the uninstaller it leaves is
        # the signed program as it was signed.
        with support.xvfb() as display, support.wine_prefix(display.display) as prefix:
            result = prefix.run([self.installer, "--silent"], timeout=180, capture_output=True)
            self.assertEqual(result.returncode, 0)
            plugin = prefix.unix_path(r"C:\Program Files\Common Files\VST3\Orvane Pluvex.vst3")
            folder = prefix.unix_path(r"C:\Program Files\Orvane Audio Systems\Orvane Pluvex")
            application = os.path.join(folder, "Orvane Pluvex.exe")
            uninstaller = os.path.join(folder, "Uninstall Orvane Pluvex.exe")
            for installed in (plugin, application, uninstaller):
                self.assert_verifies(installed)
            for installed, original in ((application, self.presigned), (uninstaller, self.uninstaller)):
                with open(installed, "rb") as copy, open(original, "rb") as signed:
                    self.assertEqual(copy.read(), signed.read(), f"{installed} is {original} as it was signed")


if __name__ == "__main__":
    unittest.main()
