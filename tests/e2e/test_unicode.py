"""Paths outside ASCII end to end: an English Windows (code page 1252) installing a package with
Chinese file and folder names into a Chinese folder; a Chinese Windows (code page 936) with 乗 and
僜, whose second byte is 0x5C, in the folder; a long %APPDATA% whose web cache is deleted."""
import os
import shutil

from e2esupport import (DRIVE_C, UNINSTALL_KEY, EndToEndTest, common_folders, lmdrive, main, offer_package,
                        registry, shortcut)

INSTALLED = 0
ENGLISH_WINDOWS = {"LMI_LC_ALL": "C.UTF-8"}  # code page 1252 under Wine, as on English Windows
CHINESE_FILES = ("LMLanuch.exe", "Lumora.exe", "LMUninstall.exe", "数据/卢摩拉说明.txt", "乗僜/刓.dll",
                 "res/big.dat", "web/index.html")


class UnicodeTest(EndToEndTest):
    def install(self, target, env=None):
        offer_package("chinese")
        run = self.start("/S", "/D=" + target, env=env)
        self.assertEqual(INSTALLED, run.wait(), run.output)
        return target + "\\Lumora"

    def assert_installed(self, folder, ansi_target_only=False):
        """ansi_target_only: Wine keeps a shortcut's target path only in the ANSI code page of the
        program that saved it (Windows keeps a Unicode copy too), so from a code page 1252 program
        only the working folder, kept in Unicode, and the target's end can be read back whole."""
        for name in CHINESE_FILES:
            self.assertTrue(os.path.isfile(self.installed(folder, name)), name)
        with open(self.installed(folder, "数据/卢摩拉说明.txt"), encoding="utf-8") as f:
            self.assertEqual("卢摩拉\n", f.read())
        forward = folder.replace("\\", "/")
        # Read back as UTF-16: the names are whole on any code page.
        self.assertEqual(forward, registry("HKLM", UNINSTALL_KEY, "InstallLocation"))
        self.assertEqual("卢摩拉", registry("HKLM", UNINSTALL_KEY, "DisplayName"))
        self.assertEqual(f'"{folder}\\LMUninstall.exe"', registry("HKLM", UNINSTALL_KEY, "UninstallString"))
        self.assertEqual(f'"{folder}\\LMLanuch.exe" "%1"', registry("HKCR", r"lumora\shell\open\command"))
        desktop, programs = common_folders()
        target, working = shortcut(desktop + "\\卢摩拉.lnk")
        if ansi_target_only:
            self.assertTrue(target.lower().endswith("\\lumora\\lmlanuch.exe"), target)
        else:
            self.assertEqual((folder + "\\LMLanuch.exe").lower(), target.replace("/", "\\").lower())
        self.assertEqual(forward.lower(), working.lower())
        self.assertIsNotNone(shortcut(programs + "\\卢摩拉\\卸载卢摩拉.lnk"))

    def test_english_windows_installs_chinese_names_into_a_chinese_folder(self):
        folder = self.install(self.win_folder + "\\学校软件\\卢摩拉 客户端", ENGLISH_WINDOWS)
        self.assert_installed(folder, ansi_target_only=True)
        self.assertIn("chinese/pc", self.log.text())

    def test_chinese_windows_folder_with_0x5c_trail_bytes(self):
        folder = self.install(self.win_folder + "\\乗僜 软件")
        self.assert_installed(folder)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "乗")), "one folder, not cut at a trail byte")

    def test_long_appdata_keeps_the_users_other_files(self):
        # 250 characters: cut at 259, "%APPDATA%\\LumoraV8\\Web" would have named LumoraV8 itself.
        name = "AppData-" + "x" * (250 - len(self.win_folder) - 1 - len("AppData-"))
        appdata = self.win_folder + "\\" + name
        self.assertEqual(250, len(appdata))
        product = os.path.join(self.folder, name, "LumoraV8")
        for relative, text in (("notes.txt", "the user's notes"), ("Web/cache.dat", "web cache")):
            os.makedirs(os.path.dirname(os.path.join(product, relative)), exist_ok=True)
            with open(os.path.join(product, relative), "w") as f:
                f.write(text)
        offer_package("ok")
        # Wine sets APPDATA from the profile; a command prompt hands its own to the installer.
        run = lmdrive.Run("cmd", ["/c", f"set APPDATA={appdata}&& {self.win_folder}\\LMInstaller.exe /S "
                                        f"/D={self.win_folder}\\apps"])
        self.assertEqual(INSTALLED, run.wait(), run.output)
        self.assertTrue(os.path.isfile(os.path.join(product, "notes.txt")), "the user's files survive")
        self.assertFalse(os.path.exists(os.path.join(product, "Web", "cache.dat")), "the web cache is deleted")
        logs = [n for n in os.listdir(product) if n.endswith("_lm_install.log")]
        self.assertEqual(1, len(logs), "the day's log is in the long folder")


if __name__ == "__main__":
    main()
