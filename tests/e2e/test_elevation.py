"""The installer runs as administrator on PCs shared with students and over networks nobody
here controls: nothing a student's account or a network neighbour controls may borrow its rights.

Wine keeps an access list as Unix mode bits (write for Everyone is o+w) and shows a Unix symbolic
link to Windows code as a reparse point, the nearest it has to a junction; the tests plant those.
"""
import glob
import os
import shutil
import stat
import subprocess
import time

from e2esupport import (BUILD, DRIVE_C, PROBE, VERSION_PATH, EndToEndTest, PlainListener, lmdrive, main,
                        offer_package, request_count, requests_since, server_url, set_faults)

INSTALLED, VERSION_QUERY, DOWNLOAD, MOVE = 0, 4, 7, 8
SLOW = {"/e2e/ok/pc/res/big.dat.cab": {"slow_ms": 60}}
PLANTED_DLL = os.path.join(BUILD, "tests", "e2e", "planted.dll")
CLIENT_EXE = os.path.join(BUILD, "tools", "democlient", "democlient.exe")


def roaming_app_folder():
    """%APPDATA%\\LumoraV8 of the prefix's user, on the Linux side."""
    users = [u for u in os.listdir(os.path.join(DRIVE_C, "users")) if u != "Public"]
    return os.path.join(DRIVE_C, "users", users[0], "AppData", "Roaming", "LumoraV8")


class ElevationTest(EndToEndTest):
    def setUp(self):
        super().setUp()
        self.victim = os.path.join(self.folder, "victim")
        os.makedirs(os.path.join(self.victim, "sub"))
        for name in ("keep.txt", "sub/deep.txt"):
            with open(os.path.join(self.victim, name), "w") as f:
                f.write("must survive\n")

    def assertVictimIntact(self):
        found = sorted(os.path.relpath(os.path.join(base, name), self.victim)
                       for base, _, names in os.walk(self.victim) for name in names)
        self.assertEqual(["keep.txt", "sub/deep.txt"], found)

    def install(self, name, *args, env=None, timeout=120):
        run = self.start("/S", "/D=" + self.win_folder + "\\" + name, *args, env=env)
        return run, run.wait(timeout)

    def wait_for_staging(self, folder):
        """The run's staging folder, once the downloads are under way."""
        pattern = os.path.join(self.installed(folder, ""), ".tmp-*")
        self.assertTrue(lmdrive.wait_until(lambda: glob.glob(pattern) and "big.dat" in self.log.text(), 60))
        return glob.glob(pattern)[0]

    # ---- the network ----

    def test_plain_http_package_address_is_refused(self):
        plain = PlainListener()
        set_faults({VERSION_PATH: {"data": {"url": plain.url + "/e2e/ok/setup.exe"}}})
        run, code = self.install("plain")
        plain.close()
        self.assertEqual(VERSION_QUERY, code, run.output)
        self.assertIn("package url is not https, refused : " + plain.url + "/e2e/ok/setup.exe", self.log.text())
        self.assertEqual(0, plain.connections)

    def test_redirects_stay_on_https_and_end_after_five(self):
        plain = PlainListener()
        cabinet = "/e2e/ok/pc/Lumora.exe.cab"
        for name, target in (("to plain http", plain.url + "/Lumora.exe.cab"), ("loop", cabinet)):
            with self.subTest(name):
                offer_package("ok", **{cabinet: {"redirect": target}})
                mark = request_count()
                run, code = self.install(name.replace(" ", "-"))
                self.assertEqual(DOWNLOAD, code, run.output)
                self.assertIn("error: download failed: Lumora.exe", run.output)
                gets = [r for r in requests_since(mark) if r["path"] == cabinet and r["method"] == "GET"]
                self.assertEqual(3 * (1 + 5) if name == "loop" else 3, len(gets), "three attempts")
        plain.close()
        self.assertEqual(0, plain.connections, "nothing went out in the clear")

    def test_server_and_trust_never_come_from_the_environment(self):
        offer_package("ok")
        bogus = {"LUMORA_API_URL": "https://127.0.0.1:9", "LUMORA_CA_FILE": "C:\\nothing.pem",
                 "LUMORA_SIGN_CODE_KEY": "0123456789abcdef"}
        run, code = self.install("env", env=bogus)
        self.assertEqual(INSTALLED, code, run.output)
        self.assertIn(server_url(), self.log.text())

    # ---- folders and links ----

    def test_folder_open_to_everyone_is_closed_before_use(self):
        offer_package("ok")
        folder = self.win_folder + "\\School Software\\Lumora"
        os.makedirs(self.installed(folder, "old"))
        planted = self.installed(folder, "old/notes.txt")
        open(planted, "w").close()
        for path in (self.installed(folder, ""), self.installed(folder, "old"), planted):
            os.chmod(path, 0o777)
        run = self.start("/S", "/D=" + self.win_folder + "\\School Software")
        self.assertEqual(INSTALLED, run.wait(), run.output)
        for path in (self.installed(folder, ""), self.installed(folder, "old"), planted,
                     self.installed(folder, "Lumora.exe")):
            self.assertEqual(0, os.stat(path).st_mode & stat.S_IWOTH, path)
        self.assertIn("install folder was open to others", self.log.text())

    def test_link_planted_in_staging_is_removed_never_followed(self):
        offer_package("ok", **SLOW)
        folder = self.win_folder + "\\staging\\Lumora"
        run = self.start("/S", "/D=" + self.win_folder + "\\staging")
        staging = self.wait_for_staging(folder)
        os.symlink(self.victim, os.path.join(staging, "planted"))
        self.assertEqual(INSTALLED, run.wait(), run.output)
        self.assertVictimIntact()

    def test_link_planted_in_the_install_folder_fails_the_move(self):
        offer_package("ok", **SLOW)
        folder = self.win_folder + "\\moved\\Lumora"
        run = self.start("/S", "/D=" + self.win_folder + "\\moved")
        self.wait_for_staging(folder)
        os.symlink(self.victim, self.installed(folder, "data"))  # the package has data/readme.txt
        self.assertEqual(MOVE, run.wait(), run.output)
        self.assertIn("[LMUpgrade::_CopyUpgrade] reparse point in the way, refused : ", self.log.text())
        self.assertVictimIntact()

    def test_links_in_the_web_cache_are_never_followed(self):
        web = os.path.join(roaming_app_folder(), "Web")
        for case in ("inside", "instead"):
            with self.subTest(case):
                offer_package("ok")
                shutil.rmtree(web, ignore_errors=True)
                if os.path.islink(web):
                    os.remove(web)
                if case == "inside":
                    os.makedirs(web)
                    os.symlink(self.victim, os.path.join(web, "planted"))
                else:
                    os.symlink(self.victim, web)
                run, code = self.install(case)
                self.assertEqual(INSTALLED, code, run.output)
                self.assertVictimIntact()
        self.assertIn("web cache not deleted, reparse point : ", self.log.text())
        os.remove(web)

    # ---- programs, DLLs and shared objects ----

    def test_only_the_client_in_the_install_folder_is_ended(self):
        offer_package("ok")
        folder = self.win_folder + "\\procs\\Lumora"
        programs = {}
        for where in (self.installed(folder, ""), os.path.join(self.folder, "elsewhere")):
            os.makedirs(where)
            shutil.copy(CLIENT_EXE, os.path.join(where, "Lumora.exe"))
            programs[where] = subprocess.Popen([lmdrive.WINE_RUN, os.path.join(where, "Lumora.exe")],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(lmdrive.wait_until(lambda: all(os.path.exists(os.path.join(w, "Lumora.exe.started"))
                                                       for w in programs)))
        run, code = self.install("procs")
        self.assertEqual(INSTALLED, code, run.output)
        inside, outside = programs.values()
        self.assertIsNotNone(inside.poll(), "the installed client was ended")
        self.assertIsNone(outside.poll(), "a same-named program elsewhere keeps running")
        outside.kill()

    def test_dlls_planted_beside_the_installer_never_load(self):
        offer_package("ok")
        names = ("cabinet.dll", "crypt32.dll", "bcrypt.dll", "dbghelp.dll", "gdiplus.dll", "msimg32.dll",
                 "version.dll", "uxtheme.dll", "dwmapi.dll", "userenv.dll")
        for name in names:
            shutil.copy(PLANTED_DLL, os.path.join(self.folder, name))
        # Wine prefers its own builtin DLLs; Windows takes whatever file of that name it finds
        # first. Told to prefer files ("native"), Wine searches as Windows does. Not for
        # version.dll: Wine's own user32 imports it at start, which no Windows user32 does.
        windows_search = {"LMI_EXTRA_DLL_OVERRIDES": ",".join(n[:-4] for n in names if n != "version.dll") + "=n,b"}
        run, code = self.install("dlls", env=windows_search)
        self.assertEqual(INSTALLED, code, run.output)
        window_run = self.start(env=windows_search)
        window = lmdrive.Window.find()
        self.assertIsNotNone(window)
        window.click("close")
        self.assertEqual(1, window_run.wait(30))
        self.assertEqual([], [os.path.basename(p) for p in glob.glob(os.path.join(self.folder, "*.loaded"))])

    def test_client_programs_can_open_the_shared_objects_while_the_installer_holds_them(self):
        offer_package("ok", **SLOW)
        run = self.start("/S", "/D=" + self.win_folder + "\\shared")
        self.wait_for_staging(self.win_folder + "\\shared\\Lumora")
        result = subprocess.run([lmdrive.WINE_RUN, PROBE, "shared"], capture_output=True)
        lines = result.stdout.decode("utf-8").splitlines()
        self.assertEqual(["Global\\ORBCAST_UPGRADE granted 183", "Global\\LumoraSM granted 183"], lines)
        self.assertEqual(INSTALLED, run.wait(), run.output)


if __name__ == "__main__":
    main()
