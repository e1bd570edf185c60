"""LMInstaller.exe /S [/D=folder]: unattended installations, their output and exit codes."""
import contextlib
import os
import subprocess
import time

from e2esupport import (PROBE, UNINSTALL_KEY, EndToEndTest, LogMark, common_folders, lmdrive, main,
                        offer_package, registry, shortcut, use_server)

INSTALLED = 0
USAGE, ALREADY_RUNNING, VERSION_QUERY, FOLDER_REFUSED, FILE_LIST, DOWNLOAD, MOVE = 2, 3, 4, 5, 6, 7, 8


@contextlib.contextmanager
def small_volume(test, folder, megabytes):
    """A real volume of that size (tmpfs) mounted on folder, seen by Windows with its own free
    space; unmounted afterwards."""
    os.makedirs(folder, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={megabytes}m", "tmpfs", folder],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        test.skipTest(f"cannot mount a small volume here: {mounted.stderr.strip()}")
    try:
        yield
    finally:
        subprocess.run(["umount", "-l", folder], capture_output=True)


def contents(folder):
    """{relative path: bytes} of every file below folder, staging folders left out."""
    found = {}
    for base, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if not d.startswith(".tmp")]
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


class SilentInstallTest(EndToEndTest):
    def test_installs_into_a_folder_with_spaces_and_chinese_characters(self):
        offer_package("ok")
        target = self.win_folder + "\\安装 目录\\卢摩拉 客户端"
        run = self.start("/S", "/D=" + target)
        windows_seen = set()
        while run.running():
            windows_seen.update(lmdrive.visible_windows_of(run.pid))
            time.sleep(0.1)
        self.assertEqual(INSTALLED, run.wait(), run.output)
        self.assertEqual(set(), windows_seen, "an unattended installation shows no window")

        folder = target + "\\Lumora"
        lines = run.output.splitlines()
        self.assertIn(f"installing into {folder.replace(chr(92), '/')}", lines[0])
        self.assertIn("[  5%] downloading the file list", lines)
        self.assertTrue(any(line.endswith("downloading big.dat") for line in lines), lines)
        self.assertEqual(f"[100%] installed in {folder.replace(chr(92), '/')}", lines[-1])
        for name in ("LMLanuch.exe", "Lumora.exe", "LMUninstall.exe", "data/readme.txt", "res/big.dat",
                     "web/index.html"):
            self.assertTrue(os.path.isfile(self.installed(folder, name)), name)
        self.assertEqual([], [name for name in os.listdir(self.installed(folder, "")) if name.startswith(".tmp")])

        forward = folder.replace("\\", "/")
        self.assertEqual(forward, registry("HKLM", UNINSTALL_KEY, "InstallLocation"))
        self.assertEqual(f'"{folder}\\LMUninstall.exe"', registry("HKLM", UNINSTALL_KEY, "UninstallString"))
        self.assertEqual(f'"{folder}\\LMLanuch.exe" "%1"', registry("HKCR", r"lumora\shell\open\command"))
        desktop, programs = common_folders()
        target_of_link, working = shortcut(desktop + "\\卢摩拉.lnk")
        self.assertEqual((folder + "\\LMLanuch.exe").lower(), target_of_link.replace("/", "\\").lower())
        self.assertEqual(forward.lower(), working.lower())
        self.assertIsNotNone(shortcut(programs + "\\卢摩拉\\卸载卢摩拉.lnk"))

    def test_each_failure_has_its_exit_code(self):
        blocker = os.path.join(self.folder, "a file")
        open(blocker, "w").close()
        held_folder = self.win_folder + "\\held"
        held_file = self.installed(held_folder + "\\Lumora", "res/big.dat")
        os.makedirs(os.path.dirname(held_file))
        open(held_file, "w").close()
        cases = [
            ("version query", "ok", [], "https://127.0.0.1:9", VERSION_QUERY, "error: the server"),
            ("folder refused", "ok", ["/D=" + self.win_folder + "\\a file\\below"], None, FOLDER_REFUSED,
             "error: cannot install into"),
            ("file list", "unsafe", [], None, FILE_LIST, "error: the file list cannot be used"),
            ("download", "missing", [], None, DOWNLOAD, "error: download failed: b.txt"),
            ("move", "ok", ["/D=" + held_folder], None, MOVE, "error: the files could not be put in place"),
        ]
        for name, package, folder_args, api_url, code, line in cases:
            with self.subTest(name):
                offer_package(package)
                folder = folder_args or ["/D=" + self.win_folder + "\\" + name.replace(" ", "-")]
                holder = None
                if name == "move":  # the file stays open in another program, not to be deleted
                    holder = subprocess.Popen([lmdrive.WINE_RUN, PROBE, "hold", lmdrive.windows_path(held_file), "60000"],
                                              stdout=subprocess.PIPE)
                    holder.stdout.readline()  # "held"
                use_server(api_url)
                run = self.start("/S", *folder)
                self.assertEqual(code, run.wait(), run.output)
                self.assertIn(line, run.output)
                if holder:
                    holder.kill()
                    holder.communicate()

    def test_a_volume_without_room_is_refused_before_any_download(self):
        offer_package("ok")
        with small_volume(self, os.path.join(self.folder, "small"), 4):
            run = self.start("/S", "/D=" + self.win_folder + "\\small")
            self.assertEqual(FOLDER_REFUSED, run.wait(), run.output)
            self.assertIn("error: not enough free space for the package", run.output)
            self.assertRegex(self.log.text(), r"not enough free space : need \d+, free \d+")
            self.assertNotIn("need down", self.log.text())

    def test_a_disk_that_fills_up_during_the_downloads_leaves_the_previous_version(self):
        small = os.path.join(self.folder, "small")
        with small_volume(self, small, 12):
            offer_package("ok")
            self.assertEqual(INSTALLED, self.start("/S", "/D=" + self.win_folder + "\\small").wait())
            installed = os.path.join(small, "Lumora")
            previous = contents(installed)
            offer_package("ok", **{"/e2e/ok/pc/res/big.dat.cab": {"slow_ms": 60}})
            second = LogMark()
            run = self.start("/S", "/D=" + self.win_folder + "\\small")
            self.assertTrue(lmdrive.wait_until(lambda: "big.dat.cab" in second.text(), 60))
            with contextlib.suppress(OSError):  # another program takes the room, however little is left
                with open(os.path.join(small, "filler"), "wb") as filler:
                    while True:
                        filler.write(b"\0" * 65536)
                        filler.flush()
            self.assertIn(run.wait(), (DOWNLOAD, MOVE), run.output)
            self.assertEqual(previous, contents(installed))

    def test_second_installer_while_one_runs(self):
        offer_package("ok", **{"/e2e/ok/pc/res/big.dat.cab": {"slow_ms": 60}})
        first = self.start("/S", "/D=" + self.win_folder + "\\first")
        self.assertTrue(lmdrive.wait_until(lambda: "big.dat" in self.log.text(), timeout=60))
        second = self.start("/S", "/D=" + self.win_folder + "\\second")
        self.assertEqual(ALREADY_RUNNING, second.wait())
        self.assertEqual(INSTALLED, first.wait(), first.output)
        self.assertFalse(os.path.exists(self.installed(self.win_folder + "\\second", "")))

    def test_unknown_arguments_never_start_an_installation(self):
        for args in (["/S", "/X"], ["/S", "/Q"], ["/D=" + self.win_folder + "\\x"], ["/S", "/D="]):
            with self.subTest(args):
                run = self.start(*args)
                self.assertEqual(USAGE, run.wait(), run.output)
                self.assertIn("usage: LMInstaller.exe [/S] [/SOURCE=layout folder] [/LOG=log file] [/D=install folder]",
                              run.output)
        self.assertNotIn("GetAppLastest", self.log.text())


if __name__ == "__main__":
    main()
