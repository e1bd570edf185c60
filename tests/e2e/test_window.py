"""The installer's window, driven with real mouse clicks on the virtual display."""
import os
import shutil
import socket
import subprocess
import time

from e2esupport import (BUILD, DRIVE_C, ENDLESS_DOWNLOAD, UNINSTALL_KEY, VERSION_PATH, EndToEndTest, common_folders,
                        find, foreground_title, lmdrive, main, offer_package, read_window, registry, server_url,
                        set_faults, shortcut, use_server, wait_window)

DEFAULT_FOLDER = "C:\\Program Files (x86)\\Lumora"
WINDOW_CLOSED = 1


CONNECTING = "正在连接服务器…"


class SilentServer:
    """Takes connections into its backlog and never says a word, as a school firewall or a
    captive portal that swallows the request."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.url = f"https://127.0.0.1:{self.socket.getsockname()[1]}"

    def close(self):
        self.socket.close()


def enabled(tree, name):
    node = find(tree, name)
    return node is not None and "unavailable" not in node["state"]


class WindowTest(EndToEndTest):
    def setUp(self):
        super().setUp()
        shutil.rmtree(self.installed(DEFAULT_FOLDER, ""), ignore_errors=True)

    def agree(self, window):
        window.click("agree")
        self.assertTrue(lmdrive.is_blue(window.pixel(*lmdrive.POINTS["quick_install"])))

    def test_quick_installation_then_start_using(self):
        offer_package("ok")
        run, window = self.open_window()
        disabled = window.pixel(*lmdrive.POINTS["quick_install"])
        self.assertFalse(lmdrive.is_blue(disabled), "quick install starts disabled")
        window.click("agree")
        self.assertTrue(lmdrive.is_blue(window.pixel(*lmdrive.POINTS["quick_install"])))
        window.click("agree")
        self.assertEqual(disabled, window.pixel(*lmdrive.POINTS["quick_install"]), "a second click disables again")
        window.click("agree")

        window.click("quick_install")
        self.assertTrue(lmdrive.wait_until(lambda: lmdrive.is_blue(window.pixel(*lmdrive.POINTS["start_using"])), 90),
                        "the complete page did not appear")
        time.sleep(0.6)  # the page turn ends
        window.click("start_using")
        self.assertEqual(WINDOW_CLOSED, run.wait(30))
        launcher = self.installed(DEFAULT_FOLDER, "LMLanuch.exe")
        self.assertTrue(lmdrive.wait_until(lambda: os.path.exists(launcher + ".started"), 20),
                        "the installed launcher was not started")
        # Started by the desktop shell, as the desktop user, in its own folder.
        self.assertTrue(lmdrive.wait_until(lambda: os.path.getsize(launcher + ".started") > 0, 5))
        with open(launcher + ".started", encoding="utf-8") as f:
            working_folder, parent = f.read().splitlines()[:2]
        self.assertEqual(DEFAULT_FOLDER.lower(), working_folder.lower())
        self.assertEqual("explorer.exe", parent.lower())
        self.assertNotIn("no desktop shell", self.log.text())

        for name in ("Lumora.exe", "LMUninstall.exe", "data/readme.txt", "res/big.dat", "web/index.html"):
            self.assertTrue(os.path.isfile(self.installed(DEFAULT_FOLDER, name)), name)
        forward = DEFAULT_FOLDER.replace("\\", "/")
        self.assertEqual(forward, registry("HKLM", UNINSTALL_KEY, "InstallLocation"))
        self.assertEqual("卢摩拉", registry("HKLM", UNINSTALL_KEY, "DisplayName"))
        self.assertEqual(f'"{DEFAULT_FOLDER}\\LMLanuch.exe" "%1"', registry("HKCR", r"darividadav\shell\open\command"))
        desktop, programs = common_folders()
        for link in (desktop + "\\卢摩拉.lnk", programs + "\\卢摩拉\\卢摩拉.lnk"):
            target, working = shortcut(link)
            self.assertEqual((DEFAULT_FOLDER + "\\LMLanuch.exe").lower(), target.replace("/", "\\").lower())
            self.assertEqual(forward.lower(), working.lower())

    def test_custom_folder_then_quick_install_uses_the_default_folder(self):
        offer_package("ok")
        run, window = self.open_window()
        self.agree(window)
        window.click("custom", settle=1.0)
        edit = (25, 307, 462, 32)  # ed_page_install_path
        before, after = os.path.join(self.folder, "before.png"), os.path.join(self.folder, "after.png")
        window.screenshot(before, edit)
        window.click("choose", settle=1.0)
        browser = lmdrive.Window.find(lmdrive.BROWSER_TITLE, timeout=30)
        self.assertIsNotNone(browser, "the folder browser did not open")
        time.sleep(1.5)  # Wine fills the folder tree after the dialog shows
        self.assertTrue(lmdrive.wait_until(lambda: browser.click(lmdrive.BROWSER_DOCUMENTS) or lmdrive.is_blue(
            browser.pixel(*lmdrive.BROWSER_DOCUMENTS)), 20), "Documents could not be selected")
        self.assertTrue(lmdrive.wait_until(lambda: browser.click(lmdrive.BROWSER_OK) or not browser.exists(), 20))
        time.sleep(1.0)
        window.screenshot(after, edit)
        with open(before, "rb") as a, open(after, "rb") as b:
            self.assertNotEqual(a.read(), b.read(), "the edit shows the chosen folder")

        window.click("back", settle=1.0)
        window.click("quick_install")
        self.assertTrue(lmdrive.wait_until(lambda: lmdrive.is_blue(window.pixel(*lmdrive.POINTS["start_using"])), 90))
        self.assertTrue(os.path.isfile(self.installed(DEFAULT_FOLDER, "LMLanuch.exe")))
        chosen = [os.path.join(DRIVE_C, "users", user, "Documents", "Lumora")
                  for user in os.listdir(os.path.join(DRIVE_C, "users"))]
        self.assertFalse(any(os.path.exists(path) for path in chosen), "nothing went to the chosen folder")
        window.click("close")
        self.assertEqual(WINDOW_CLOSED, run.wait(30))

    def test_version_query_failure_leaves_only_closing(self):
        for button in ("message_ok", (447 - 34 + 10, 131 + 14 + 10)):
            with self.subTest(button):
                use_server("https://127.0.0.1:9")
                run, window = self.open_window()
                self.assertTrue(lmdrive.wait_until(lambda: lmdrive.is_dimmed(window.pixel(40, 40)), 10),
                                "the failure overlay covers the window")
                window.click(button)
                self.assertEqual(WINDOW_CLOSED, run.wait(30))

    def test_window_shows_at_once_while_the_server_says_nothing_then_the_failure(self):
        silent = SilentServer()
        self.addCleanup(silent.close)
        use_server(silent.url)
        started = time.time()
        run = self.start("--from-a-launcher")  # an argument the window does not know
        window = lmdrive.Window.find(timeout=30)
        self.assertIsNotNone(window)
        shown = time.time() - started
        tree = wait_window(lambda t: find(t, CONNECTING) is not None, 10)
        self.assertIsNotNone(tree, "the version line says it is connecting")
        self.assertNotIn("[_GetVersionInfo]", self.log.text(), "the window came before the answer")
        self.assertLess(shown, 10, "the window waited for the server")
        window.click("agree")
        tree = wait_window(lambda t: "checked" in find(t, "我已阅读并同意")["state"], 10)
        self.assertFalse(enabled(tree, "快速安装") or enabled(tree, "自定义安装"), "nothing to install yet")
        # The query gives up on its own; then only closing is left.
        self.assertTrue(lmdrive.wait_until(lambda: lmdrive.is_dimmed(window.pixel(40, 40)), 120))
        self.assertIsNotNone(find(read_window(), "请求下载地址失败"))
        self.assertIn("[wWinMain] unknown argument ignored : --from-a-launcher", self.log.text())
        window.click("message_ok")
        self.assertEqual(WINDOW_CLOSED, run.wait(30))

    def test_closing_while_connecting_ends_the_query_at_once(self):
        silent = SilentServer()
        self.addCleanup(silent.close)
        use_server(silent.url)
        run = self.start()
        window = lmdrive.Window.find(timeout=30)
        self.assertIsNotNone(wait_window(lambda t: find(t, CONNECTING) is not None, 10))
        window.click("close")
        self.assertEqual(WINDOW_CLOSED, run.wait(10))

    def test_slow_server_enables_installing_only_with_its_answer(self):
        set_faults({VERSION_PATH: {"stall_ms": 5000, "data": {"url": f"{server_url()}/e2e/ok/setup.exe"}}})
        run = self.start()
        window = lmdrive.Window.find(timeout=30)
        self.assertIsNotNone(wait_window(lambda t: find(t, CONNECTING) is not None, 10))
        window.click("agree")
        tree = wait_window(lambda t: "checked" in find(t, "我已阅读并同意")["state"], 10)
        self.assertFalse(enabled(tree, "快速安装"), "enabled before the answer")
        tree = wait_window(lambda t: find(t, "v8.0.3.2505141") is not None, 30)
        self.assertIsNotNone(tree, "the version shows with the answer")
        self.assertTrue(enabled(tree, "快速安装") and enabled(tree, "自定义安装"), "agreed and answered: go")
        window.click("close")
        self.assertEqual(WINDOW_CLOSED, run.wait(30))

    def test_second_installer_brings_the_first_forward_and_exits(self):
        offer_package("ok")
        run, window = self.open_window()
        # Another program takes the focus first.
        other = subprocess.Popen([lmdrive.WINE_RUN, os.path.join(BUILD, "tools", "democlient", "democlient.exe")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(lmdrive.wait_until(lambda: foreground_title() == "卢摩拉", 30))
        second = self.start()
        self.assertEqual(0, second.wait(60))
        # Focus changes reach the X server asynchronously.
        self.assertTrue(lmdrive.wait_until(lambda: foreground_title() == lmdrive.TITLE, 10),
                        "the first installer's window is in front")
        self.assertTrue(run.running())
        other.kill()
        other.communicate()

    def test_download_failure_shows_its_message_and_closing_ends(self):
        offer_package("missing")
        run, window = self.open_window()
        self.agree(window)
        window.click("quick_install")
        self.assertTrue(lmdrive.wait_until(lambda: "down file failed" in self.log.text(), 60))
        self.assertTrue(lmdrive.wait_until(lambda: lmdrive.is_dimmed(window.pixel(40, 40)), 20), "no message box")
        window.click("message_ok")
        self.assertEqual(WINDOW_CLOSED, run.wait(30))
        self.assertFalse(os.path.exists(self.installed(DEFAULT_FOLDER, "a.txt")))

    def test_closing_during_installation_asks_first(self):
        offer_package("ok", **ENDLESS_DOWNLOAD)
        run, window = self.open_window()
        self.agree(window)
        window.click("quick_install")
        self.assertTrue(lmdrive.wait_until(lambda: "need down : res/big.dat" in self.log.text(), 60))
        time.sleep(1.5)  # the page turn to the progress page ends; meanwhile it takes the clicks
        window.click("close")
        self.assertTrue(lmdrive.is_dimmed(window.pixel(40, 40)), "the exit box is shown")
        window.click("exit_cancel")
        self.assertFalse(lmdrive.is_dimmed(window.pixel(40, 40)), "cancel hides the exit box")
        self.assertTrue(run.running())
        window.click("close")
        window.click("exit_ok")
        self.assertEqual(WINDOW_CLOSED, run.wait(60))
        self.assertFalse(os.path.exists(self.installed(DEFAULT_FOLDER, "LMLanuch.exe")), "nothing is moved")

    def test_licence_link_during_a_turn_does_nothing(self):
        offer_package("ok")
        run, window = self.open_window()
        window.click("licence", settle=0.05)
        window.click("licence", settle=1.0)
        self.assertTrue(lmdrive.is_blue(window.pixel(*lmdrive.POINTS["continue"])), "the licence page is shown")
        window.click("continue", settle=1.0)
        window.click("agree")  # back on the welcome page: the check box works
        window.click("close")
        self.assertEqual(WINDOW_CLOSED, run.wait(30))


if __name__ == "__main__":
    main()
