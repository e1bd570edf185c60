"""The installer's window used with the keyboard alone (real X key events) and read as a screen
reader reads it, through MSAA from another process (lmprobe tree)."""
import os
import re
import shutil

from e2esupport import (DRIVE_C, ENDLESS_DOWNLOAD, EndToEndTest, find, lmdrive, main, offer_package, read_window,
                        use_server, wait_window)

DEFAULT_FOLDER = "C:\\Program Files (x86)\\Lumora"
WINDOW_CLOSED = 1
# The largest cabinet comes in 16 KB pieces 300 ms apart: about 20 s of download, long enough for
# several readings of the window (one takes about 2 s).
SLOW_DOWNLOAD = {"/e2e/ok/pc/res/big.dat.cab": {"slow_ms": 300}}


def focused(tree):
    return find(tree, state="focused") if tree else None


def focused_name(tree):
    return (focused(tree) or {}).get("name")


def shown_overlay(tree):
    """The message, exit or version failure box in front, or None."""
    return find(tree, "提示", role="client")


class KeyboardTest(EndToEndTest):
    def setUp(self):
        super().setUp()
        shutil.rmtree(self.installed(DEFAULT_FOLDER, ""), ignore_errors=True)

    def open_window(self, *args):
        run, window = super().open_window(*args)
        self.assertIsNotNone(wait_window(lambda t: find(t, "快速安装") is not None), "the window gives no tree")
        return run, window

    def press(self, window, key, focus):
        """A key, then the tree once the control named focus has the focus."""
        window.key(key, settle=0.1)
        tree = wait_window(lambda t: focused_name(t) == focus, timeout=10)
        self.assertIsNotNone(tree, f"after {key} the focus is on {focused_name(wait_window.last)!r}, not {focus!r}")
        return tree

    def agree_and_install(self, window):
        """Tab to the agreement box, Space, back to quick install, Enter: the progress page."""
        self.press(window, "Tab", "关闭")
        self.press(window, "Tab", "我已阅读并同意")  # quick install and custom install are unavailable yet
        window.key("space", settle=0.1)
        tree = wait_window(lambda t: "unavailable" not in find(t, "快速安装")["state"], timeout=10)
        self.assertIsNotNone(tree, "agreeing makes quick install available")
        self.assertIn("checked", find(tree, "我已阅读并同意")["state"], "the box looks ticked")
        self.press(window, "shift+Tab", "快速安装")
        window.key("Return", settle=0.1)
        tree = wait_window(lambda t: find(t, role="progressbar") is not None, timeout=30)
        self.assertIsNotNone(tree, "the progress page did not appear")
        return tree

    def test_quick_installation_by_keyboard_alone(self):
        offer_package("ok", **SLOW_DOWNLOAD)
        run, window = self.open_window()
        self.agree_and_install(window)
        # The quick install button went with its page: the window's first control has the focus.
        self.assertIsNotNone(wait_window(lambda t: focused_name(t) == "关闭", timeout=10))

        download_lines, percents = set(), set()
        tree = None
        while not tree or not find(tree, "开始使用", role="pushbutton"):
            tree = wait_window(lambda t: True)
            line = find(tree, lambda name: name.startswith("正在下载"), role="statictext")
            if line:
                download_lines.add(line["name"])
            label = find(tree, lambda name: re.fullmatch(r"\d+%", name) is not None, role="statictext")
            bar = find(tree, role="progressbar")
            if label and bar:
                self.assertEqual(label["name"], bar["value"], "the percent label and the bar agree")
                percents.add(label["name"])
            self.assertTrue(run.running(), "the installer ended before the complete page")
        big = [line for line in download_lines if re.fullmatch(r"正在下载big\.dat\.cab : \d+%", line)]
        self.assertGreater(len(big), 1, f"the download line follows the download: {download_lines}")
        self.assertTrue(percents, "the percent label was read")

        self.assertEqual("关闭", focused_name(tree), "still shown on the complete page: it keeps the focus")
        self.press(window, "Tab", "开始使用")
        window.key("Return", settle=0.1)
        self.assertEqual(WINDOW_CLOSED, run.wait(30))
        launcher = self.installed(DEFAULT_FOLDER, "LMLanuch.exe")
        self.assertTrue(lmdrive.wait_until(lambda: os.path.exists(launcher + ".started"), 20),
                        "the installed launcher was not started")

    def test_exit_box_takes_the_focus_escape_cancels_and_enter_confirms(self):
        offer_package("ok", **ENDLESS_DOWNLOAD)
        run, window = self.open_window()
        self.agree_and_install(window)
        self.assertIsNotNone(wait_window(lambda t: focused_name(t) == "关闭", timeout=10))
        for key in ("Escape", "alt+F4"):
            with self.subTest(key):
                window.key(key, settle=0.1)
                tree = wait_window(lambda t: shown_overlay(t) and find(shown_overlay(t), state="focused"), 10)
                self.assertIsNotNone(tree, f"{key}: the exit box did not take the focus")
                box = shown_overlay(tree)
                self.assertIsNotNone(find(box, "您确定要退出安装吗？"))
                self.assertEqual("关闭", focused_name(box), "its first control")
                if key == "Escape":
                    window.key("Escape", settle=0.1)
                    tree = wait_window(lambda t: not shown_overlay(t), 10)
                    self.assertIsNotNone(tree, "Escape closes the exit box as its close button does")
                    self.assertEqual("关闭", focused_name(tree), "the focus is back on the window's close button")
                    self.assertIsNone(find(tree, "开始使用"), "the installation goes on")
                    self.assertTrue(run.running())
        self.press(window, "Tab", "取消")
        self.press(window, "Tab", "确定")
        window.key("Return", settle=0.1)
        self.assertEqual(WINDOW_CLOSED, run.wait(60))
        self.assertFalse(os.path.exists(self.installed(DEFAULT_FOLDER, "LMLanuch.exe")), "nothing is moved")

    def test_message_box_and_version_failure_take_the_focus_and_escape_ends(self):
        cases = {
            "message box": ("下载文件失败", lambda: offer_package("missing")),
            "version failure": ("请求下载地址失败", lambda: use_server("https://127.0.0.1:9")),
        }
        for case, (text, set_up) in cases.items():
            with self.subTest(case):
                set_up()
                run, window = self.open_window()
                if case == "message box":
                    self.agree_and_install(window)
                tree = wait_window(lambda t: shown_overlay(t) and find(shown_overlay(t), state="focused"), 60)
                self.assertIsNotNone(tree, "the box did not take the focus")
                box = shown_overlay(tree)
                self.assertIsNotNone(find(box, lambda name: name.startswith(text), role="statictext"), box)
                self.assertEqual("关闭", focused_name(box))
                window.key("Escape", settle=0.1)
                self.assertEqual(WINDOW_CLOSED, run.wait(30), "Escape ends the installer as the box's close does")

    def test_welcome_page_as_the_user_sees_it(self):
        offer_package("ok")
        run, window = self.open_window()
        tree = read_window()
        self.assertEqual(lmdrive.TITLE, tree["name"])
        expected = [  # name, role, states it has, states it has not
            ("卢摩拉-学生端", "statictext", [], ["focusable"]),
            ("v8.0.3.2505141", "statictext", [], []),
            ("关闭", "pushbutton", ["focusable"], ["unavailable", "focused"]),
            ("快速安装", "pushbutton", ["focusable", "unavailable"], []),
            ("自定义安装", "link", ["linked", "unavailable"], []),
            ("我已阅读并同意", "checkbutton", ["focusable"], ["checked", "unavailable"]),
            ("《软件许可协议》", "link", ["linked", "focusable"], ["unavailable"]),
        ]
        for name, role, has, has_not in expected:
            with self.subTest(name):
                node = find(tree, name, role=role)
                self.assertIsNotNone(node)
                self.assertEqual([], [s for s in has if s not in node["state"]])
                self.assertEqual([], [s for s in has_not if s in node["state"]])
                self.assertNotIn("offscreen", node["state"])
        left, top = window.origin()
        quick = find(tree, "快速安装")["location"]
        self.assertEqual([left + 237, top + 287, 140, 40], quick, "where the user sees it, in screen pixels")

        # The custom sub-page is hidden until chosen; its texts are already filled in.
        self.assertIsNone(find(tree, "可用空间:"))
        label = find(tree, "可用空间:", role="statictext", shown=False)
        self.assertIn("invisible", label["state"])
        path = find(tree, "请选择安装位置:", role="text", shown=False)
        self.assertEqual(DEFAULT_FOLDER.replace("\\", "/"), path["value"])
        self.assertIn("readonly", path["state"])
        free = find(tree, lambda name: re.fullmatch(r"\d+\.\dG|\d+\.\dM|\d+\.\dKB", name) is not None,
                    role="statictext", shown=False)
        self.assertIsNotNone(free, "the free space of the install drive")
        gigabytes = shutil.disk_usage(DRIVE_C).free / 2 ** 30
        if free["name"].endswith("G"):
            self.assertAlmostEqual(gigabytes, float(free["name"][:-1]), delta=max(1.0, gigabytes * 0.05))

        self.press(window, "Tab", "关闭")
        self.press(window, "Tab", "我已阅读并同意")
        window.key("space", settle=0.1)
        tree = wait_window(lambda t: "checked" in find(t, "我已阅读并同意")["state"], 10)
        self.assertIsNotNone(tree, "Space ticks the box")
        for name in ("快速安装", "自定义安装"):
            self.assertNotIn("unavailable", find(tree, name)["state"], name)
        window.key("space", settle=0.1)
        tree = wait_window(lambda t: "checked" not in find(t, "我已阅读并同意")["state"], 10)
        self.assertIn("unavailable", find(tree, "快速安装")["state"], "clearing the box takes the agreement back")
        window.key("Escape", settle=0.1)
        self.assertEqual(WINDOW_CLOSED, run.wait(30))


if __name__ == "__main__":
    main()
