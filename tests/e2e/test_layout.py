"""LMInstaller.exe /layout FOLDER, then /S /SOURCE=FOLDER: a package downloaded once and installed
from a folder, a mapped drive or a share; /LOG= copying the log for deployment tools."""
import json
import os
import shutil
import time

from e2esupport import (DRIVE_C, PREFIX, UNINSTALL_KEY, EndToEndTest, common_folders, lmdrive, main, offer_package,
                        registry, request_count, requests_since, server_url, shortcut, use_server)
from test_silent import contents

INSTALLED, USAGE, VERSION_QUERY, DOWNLOAD = 0, 2, 4, 7
UNREACHABLE_API = "https://127.0.0.1:9"
CABINETS = ["LMLanuch.exe.cab", "LMUninstall.exe.cab", "Lumora.exe.cab", "data/readme.txt.cab", "others.zip.cab",
            "res/big.dat.cab"]


def cabinets_fetched(requests):
    return sorted(r["path"] for r in requests if r["method"] == "GET" and r["path"].endswith(".cab"))


class LayoutTest(EndToEndTest):
    def setUp(self):
        super().setUp()
        self.layout = os.path.join(self.folder, "layout")
        self.win_layout = self.win_folder + "\\layout"
        self.mapped = []

    def tearDown(self):
        for link in self.mapped:
            os.remove(link)
        super().tearDown()

    def make_layout(self, *more):
        offer_package("ok")
        run = self.start("/layout", self.win_layout, *more)
        self.assertEqual(INSTALLED, run.wait(), run.output)
        return run

    def share(self, server, name):
        """\\\\server\\name, through Wine's UNC mapping of the prefix (dosdevices/unc), onto the layout."""
        link = os.path.join(PREFIX, "dosdevices", "unc", server, name)
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(self.layout, link)
        self.mapped.append(link)
        return f"\\\\{server}\\{name}"

    def map_drive(self, letter):
        link = os.path.join(PREFIX, "dosdevices", letter.lower() + ":")
        os.symlink(self.layout, link)
        self.mapped.append(link)
        return letter + ":\\"

    def assert_installed(self, folder):
        for name in ("LMLanuch.exe", "Lumora.exe", "LMUninstall.exe", "data/readme.txt", "res/big.dat",
                     "web/index.html"):
            self.assertTrue(os.path.isfile(self.installed(folder, name)), name)
        self.assertEqual(folder.replace("\\", "/"), registry("HKLM", UNINSTALL_KEY, "InstallLocation"))
        self.assertEqual(f'"{folder}\\LMUninstall.exe"', registry("HKLM", UNINSTALL_KEY, "UninstallString"))
        self.assertEqual(f'"{folder}\\LMLanuch.exe" "%1"', registry("HKCR", r"lumora\shell\open\command"))
        desktop, _ = common_folders()
        target, _ = shortcut(desktop + "\\卢摩拉.lnk")
        self.assertEqual((folder + "\\LMLanuch.exe").lower(), target.replace("/", "\\").lower())

    def test_layout_then_installations_from_a_share_without_the_server(self):
        deploy_log = self.win_folder + "\\logs\\部署.log"
        os.makedirs(os.path.join(self.folder, "logs"))
        run = self.make_layout(f"/LOG={deploy_log}")
        lines = run.output.splitlines()
        self.assertIn(f"writing the package into {self.win_layout}", lines[0])
        self.assertIn("[  5%] downloading the file list", lines)
        self.assertEqual(f"[100%] layout complete in {self.win_layout}", lines[-1])
        for name in ["filelist.lst", "filelist.sha256", "version.json"] + CABINETS:
            self.assertTrue(os.path.isfile(os.path.join(self.layout, *name.split("/"))), name)
        with open(os.path.join(self.layout, "version.json"), encoding="utf-8") as f:
            version = json.load(f)
        self.assertEqual(f"{server_url()}/e2e/ok/pc", version["url"])
        self.assertEqual(sorted(["versionCode", "versionName", "description", "url", "forceUpdate"]), sorted(version))
        self.assertEqual([], [n for n in os.listdir(self.layout) if n.startswith(".layout")])

        # The server is out of reach from here on: everything comes from the layout.
        use_server(UNREACHABLE_API)
        mark = request_count()
        for i, source in enumerate((self.share("fileserver", "lumora"), self.map_drive("M"))):
            with self.subTest(source):
                target = self.win_folder + f"\\installed-{i}"
                run = self.start("/S", f"/SOURCE={source}", f"/LOG={deploy_log}", f"/D={target}")
                self.assertEqual(INSTALLED, run.wait(), run.output)
                self.assertIn(f"from {source.rstrip(chr(92))}", run.output.splitlines()[0])
                self.assert_installed(target + "\\Lumora")
        self.assertEqual(mark, request_count(), "the server was asked for nothing")

        with open(os.path.join(self.folder, "logs", "部署.log"), "rb") as f:
            copied = f.read().decode("gbk")
        self.assertIn("[LMLayout::Run] layout complete", copied)
        self.assertEqual(2, copied.count("[RunSilentInstall] exit code : 0"))
        self.assertIn("from layout : //fileserver/lumora/res/big.dat.cab", copied)

    def test_second_layout_fetches_only_what_is_missing(self):
        self.make_layout()
        for name in ("res/big.dat.cab", "Lumora.exe.cab"):
            os.remove(os.path.join(self.layout, *name.split("/")))
        mark = request_count()
        run = self.make_layout()
        self.assertEqual(["/e2e/ok/pc/Lumora.exe.cab", "/e2e/ok/pc/res/big.dat.cab"],
                         cabinets_fetched(requests_since(mark)))
        self.assertIn("already in the layout: LMLanuch.exe", run.output)

    def test_damaged_layout_fails_and_keeps_the_installed_version(self):
        target = self.win_folder + "\\apps"
        offer_package("ok")
        self.assertEqual(INSTALLED, self.start("/S", f"/D={target}").wait())
        installed = self.installed(target + "\\Lumora", "")
        with open(os.path.join(installed, "data", "readme.txt"), "w") as f:
            f.write("the version installed before")
        before = contents(installed)
        self.make_layout()
        with open(os.path.join(self.layout, "res", "big.dat.cab"), "r+b") as f:
            f.seek(2000)
            f.write(b"\0" * 64)  # a copy damaged on its way to the share
        run = self.start("/S", f"/SOURCE={self.win_layout}", f"/D={target}")
        self.assertEqual(DOWNLOAD, run.wait(), run.output)
        self.assertIn("error: download failed: big.dat", run.output)
        self.assertEqual(before, contents(installed))

    def test_bad_input_gives_a_clear_line_and_its_exit_code(self):
        self.make_layout()
        broken = os.path.join(self.folder, "broken")
        os.makedirs(broken)
        with open(os.path.join(broken, "version.json"), "w") as f:
            f.write('{"versionCode": 8, "versionName": ')
        target = self.win_folder + "\\never"
        cases = [
            ("malformed version.json", ["/S", f"/SOURCE={self.win_folder}\\broken", f"/D={target}"], VERSION_QUERY,
             "error: no usable version.json in", "version.json is malformed"),
            ("no such layout", ["/S", f"/SOURCE={self.win_folder}\\nowhere", f"/D={target}"], VERSION_QUERY,
             "error: no usable version.json in", "layout folder does not exist"),
            ("unknown option", ["/S", f"/SOURCE={self.win_layout}", "/Q", f"/D={target}"], USAGE,
             "unknown argument: /Q", "bad command line"),
            ("layout with /S", ["/layout", self.win_layout, "/S"], USAGE, "/layout takes no /S", "bad command line"),
            ("log nowhere", ["/S", f"/SOURCE={self.win_layout}", f"/LOG={self.win_folder}\\no\\such\\x.log",
                             f"/D={target}"], USAGE, "error: cannot write the log file", "log file cannot be written"),
        ]
        for name, args, code, line, logged in cases:
            with self.subTest(name):
                run = self.start(*args)
                self.assertEqual(code, run.wait(), run.output)
                self.assertIn(line, run.output)
                self.assertIn(logged, self.log.text())
        self.assertFalse(os.path.exists(self.installed(target, "")), "nothing is written into the install folder")

    def test_window_installs_from_a_layout(self):
        default_folder = self.installed("C:\\Program Files (x86)\\Lumora", "")
        shutil.rmtree(default_folder, ignore_errors=True)
        self.addCleanup(shutil.rmtree, default_folder, True)
        self.make_layout()
        with open(os.path.join(self.layout, "version.json"), encoding="utf-8") as f:
            version = json.load(f)
        version["versionName"] = "8.0.9.7-教室"
        with open(os.path.join(self.layout, "version.json"), "w", encoding="utf-8") as f:
            json.dump(version, f, ensure_ascii=False)
        use_server(UNREACHABLE_API)
        mark = request_count()
        run = self.start(f"/SOURCE={self.map_drive('N')}")
        window = lmdrive.Window.find()
        self.assertIsNotNone(window, "the installer's window did not appear")
        window.click("agree")
        self.assertTrue(lmdrive.is_blue(window.pixel(*lmdrive.POINTS["quick_install"])),
                        "the layout's version makes installing possible")
        window.click("quick_install")
        self.assertTrue(lmdrive.wait_until(lambda: lmdrive.is_blue(window.pixel(*lmdrive.POINTS["start_using"])), 90),
                        "the complete page did not appear")
        time.sleep(0.6)
        window.click("start_using")
        self.assertEqual(1, run.wait(30))
        self.assertEqual("8.0.9.7-教室", registry("HKLM", UNINSTALL_KEY, "DisplayVersion"))
        self.assertIn("[_GetVersionInfo] layout : N:\\ , code : ", self.log.text())
        self.assertIn("from layout : N:/res/big.dat.cab", self.log.text())
        self.assertEqual(mark, request_count())


if __name__ == "__main__":
    main()
