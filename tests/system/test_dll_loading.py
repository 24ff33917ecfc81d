"""Which DLLs the Windows programs load, and from where. An installer is started from Downloads,
where any web page can leave a "version.dll", and runs as an administrator: the programs import
only Known DLLs, which Windows takes from System32, and their entry point limits the DLL search
to System32 before anything else runs, so that every other DLL (delay-loaded, or loaded by JUCE)
comes from there too. Read back with pefile and objdump, and shown under Wine with DLLs planted
beside the installer.
"""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import pefile

import launchers
import support

# Every program that the build ships links through cmake/Installer.cmake: the installers and the
# uninstallers they carry and install, byte for byte, as "Uninstall <product>.exe".
PROGRAMS = ("INSTALLER_EXE", "UNINSTALLER_PROGRAM", "SECOND_INSTALLER", "LARGE_INSTALLER_EXE",
            "LARGE_UNINSTALLER_PROGRAM", "INSTALLER_1_0_0", "INSTALLER_1_1_0")

# Mapped by the system into every process before anything else; nothing can stand in for it.
ALWAYS_LOADED = {"ntdll.dll"}

# Wine's own user32 imports version.dll, so Wine loads a planted copy at start whatever the
# program does. Windows takes a Known DLL's imports from System32; the import check covers it.
IMPORTED_BY_WINES_OWN_DLLS = {"version.dll"}


def known_dlls():
    with open(os.path.join(support.build_path("SOURCE_DIR"), "tests", "data", "known-dlls.txt")) as f:
        return {line.strip().lower() for line in f if line.strip() and not line.startswith("#")}


def planted_dlls():
    """The stand-in DLLs that the build made, by file name."""
    return sorted(os.path.basename(path) for path in glob.glob(os.path.join(support.build_path("PLANTED_DLLS"), "*.dll")))


class ImportTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = {}
        for variable in PROGRAMS:
            pe = pefile.PE(support.build_path(variable), fast_load=True)
            pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY[name] for name in (
                "IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT", "IMAGE_DIRECTORY_ENTRY_BASERELOC")])
            cls.programs[variable] = pe

    def test_static_imports_are_known_dlls_and_the_delay_loaded_ones_are_all_planted_under_wine(self):
        allowed = known_dlls() | ALWAYS_LOADED
        planted = {name.lower() for name in planted_dlls()}
        for variable, pe in self.programs.items():
            with self.subTest(program=variable):
                imported = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
                self.assertEqual(imported - allowed, set(), "imported at start, so looked for beside the program first")
                # mingw's delay-import libraries leave this directory empty; a linker that fills it is covered too.
                delayed = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])}
                self.assertEqual(delayed - planted, set(), "delay-loaded but never planted by the Wine test")

    def test_the_entry_point_limits_the_dll_search_before_it_calls_anything_else(self):
        for variable, pe in self.programs.items():
            with self.subTest(program=variable):
                slots = {imported.name: imported.address for entry in pe.DIRECTORY_ENTRY_IMPORT
                         if entry.dll.decode().lower() == "kernel32.dll" for imported in entry.imports}
                slot = slots.get(b"SetDefaultDllDirectories")
                self.assertIsNotNone(slot, "SetDefaultDllDirectories is not imported")

                entry = pe.OPTIONAL_HEADER.ImageBase + pe.OPTIONAL_HEADER.AddressOfEntryPoint
                code = subprocess.run([support.build_path("OBJDUMP"), "-d", f"--start-address={entry:#x}",
                                       f"--stop-address={entry + 32:#x}", support.build_path(variable)],
                                      capture_output=True, text=True, timeout=60, check=True).stdout
                calls = re.findall(r"^\s+[0-9a-f]+:\t[^\t]*\tcall\s+(.*)$", code, re.MULTILINE)
                self.assertTrue(calls, "the entry point calls nothing before the C runtime:\n" + code)
                # call *<offset>(%rip)  # <the import address table's slot>
                self.assertRegex(calls[0], rf"# {slot:#x}$", code)

    def test_aslr_with_high_entropy_and_dep_stay_on(self):
        wanted = ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA",
                  "IMAGE_DLLCHARACTERISTICS_NX_COMPAT")
        for variable, pe in self.programs.items():
            with self.subTest(program=variable):
                for flag in wanted:
                    self.assertTrue(pe.OPTIONAL_HEADER.DllCharacteristics & pefile.DLL_CHARACTERISTICS[flag], flag)
                # Without relocations the image could not move, whatever the flag says.
                self.assertTrue(getattr(pe, "DIRECTORY_ENTRY_BASERELOC", None), "no relocations")


class PlantedDlls(unittest.TestCase):
    """The installer in a Downloads folder beside a planted copy of each DLL that it loads late.
    WINEDLLOVERRIDES makes Wine take a copy found there, as Windows does, rather than its own."""

    @classmethod
    def setUpClass(cls):
        cls.display = support.Xvfb()
        cls.launcher = launchers.WineLauncher(cls.display.display)
        cls.planted = [name for name in planted_dlls() if name.lower() not in IMPORTED_BY_WINES_OWN_DLLS]
        cls.environment = dict(cls.launcher.environment)
        # A crashed program ends at once instead of waiting in Wine's debugger.
        cls.environment["WINEDLLOVERRIDES"] += ";winedbg.exe=d;" + ",".join(
            os.path.splitext(name)[0] for name in cls.planted) + "=n,b"

    @classmethod
    def tearDownClass(cls):
        cls.launcher.close()
        cls.display.close()

    def downloads(self, program):
        """A new folder holding `program` and the planted DLLs; the program's path in it."""
        folder = tempfile.mkdtemp(prefix="downloads-", dir=self.launcher.prefix.drive_c())
        self.addCleanup(shutil.rmtree, folder, True)
        for name in self.planted:
            shutil.copy(os.path.join(support.build_path("PLANTED_DLLS"), name), folder)
        return shutil.copy(program, folder)

    def loaded(self, program):
        """The planted DLLs that ran: each leaves "<name>.loaded" beside itself."""
        return sorted(os.path.basename(marker)[:-len(".loaded")]
                      for marker in glob.glob(os.path.join(os.path.dirname(program), "*.loaded")))

    def run_wine(self, *args):
        return subprocess.run(["wine"] + list(args), env=self.environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)

    def test_a_program_that_searches_its_own_folder_first_loads_every_planted_dll(self):
        control = self.downloads(support.build_path("DLL_SEARCH_CONTROL"))
        self.assertEqual(self.run_wine(control, *self.planted).returncode, 0)
        self.assertEqual(self.loaded(control), self.planted)

    def test_a_silent_install_loads_none(self):
        installer = self.downloads(support.build_path("INSTALLER_EXE"))
        result = self.run_wine(installer, "--silent", r"--vst3-folder=C:\Planted VST3")
        self.assertEqual(self.loaded(installer), [])
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_the_window_loads_none_even_when_a_screen_reader_asks_it(self):
        installer = self.downloads(support.build_path("INSTALLER_EXE"))
        process = subprocess.Popen(["wine", installer], env=self.environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(support.stop, process)
        name = support.INSTALLER_WINDOW_NAME
        support.wait_until(lambda: process.poll() is not None or support.find_windows(self.display.display, name), 30)
        windows = support.find_windows(self.display.display, name) if process.poll() is None else []

        answer, code = None, None
        if windows:
            # JUCE loads UIAutomationCore.dll by name when the first such question comes.
            answer = self.run_wine(support.build_path("WINDOW_PROBE"), "accessibility", name).stdout.strip()
            support.send_close_request(self.display.display, windows[0])
            code = support.wait_for_exit(process, 20)

        self.assertEqual(self.loaded(installer), [])
        self.assertTrue(windows, "the window did not show")
        self.assertEqual(code, 0)
        self.assertNotIn(answer, ("answer 0", "answer -1"), "the window did not answer through UI Automation")


if __name__ == "__main__":
    unittest.main()
