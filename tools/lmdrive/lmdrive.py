"""Runs LMInstaller.exe under Wine and drives its window with real X input (xdotool), for the
end-to-end tests and `make demo`.

Window positions are in the window's own pixels at 96 DPI (the layout's dp), from its top-left
corner; POINTS names the ones the tests and the demo press.
"""
import os
import re
import subprocess
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
TITLE = "卢摩拉-安装"
# Wine's folder browser, as the install location's "browse" button opens it: its title and its
# "文档" (Documents) item and OK button, in its own pixels.
BROWSER_TITLE = "选择文件夹"
BROWSER_DOCUMENTS = (79, 157)
BROWSER_OK = (183, 388)

# Points on the controls, from the layout: the content starts 7 px inside the window, the
# lower band (tab_main) at y 237, the overlay boxes' buttons 247 px down. On buttons the point
# lies beside the caption, so that its colour is the button's, not the text's.
POINTS = {
    "close": (579, 39),                   # btn_main_close of the welcome page
    "quick_install": (252, 307),           # btn_page_install_quick
    "agree": (21, 372),                    # ch_page_install_agree
    "licence": (203, 373),                 # link_page_install_protocol_link
    "custom": (561, 373),                  # link_page_install_custom
    "choose": (547, 323),                  # btn_page_install_choose
    "custom_install": (547, 370),          # btn_page_install_custom
    "back": (452, 370),                    # link_page_install_back
    "start_using": (230, 317),             # btn_page_install_complete_start_using
    "continue": (272, 370),                # btn_page_continue_setup (licence page)
    "licence_close": (583, 27),            # btn_main_close of the licence page
    "message_ok": (307, 247),              # btn_main_message_ok / the version failure's button
    "exit_ok": (361, 247),                 # btn_exit_ok
    "exit_cancel": (267, 247),             # btn_exit_channel
}


# Where administrators point the installer at another server; it reads nothing from the
# environment of the user who starts it.
POLICY_KEY = r"HKLM\SOFTWARE\Policies\Lumora\Installer"


def set_installer_policy(api_url, ca_file):
    """Writes the policy values ApiUrl and CaFile into the Wine prefix's registry."""
    for name, value in (("ApiUrl", api_url), ("CaFile", ca_file)):
        subprocess.run([WINE_RUN, "reg", "add", POLICY_KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
                       check=True, capture_output=True)


def windows_path(path):
    """The Windows name of a Linux path, through Wine's Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Run:
    """One LMInstaller.exe process under Wine; its output decoded from the ANSI code page."""

    def __init__(self, exe, args=(), env=None):
        environment = dict(os.environ)
        environment.update(env or {})
        self.process = subprocess.Popen([WINE_RUN, exe, *args], env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.pid = self.process.pid
        self._output = None

    def wait(self, timeout=120):
        """The exit code; the process is killed and -1 returned when it does not end in time."""
        try:
            out, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, _ = self.process.communicate()
            self._output = out.decode("gbk", "replace")
            return -1
        self._output = out.decode("gbk", "replace")
        return self.process.returncode

    def running(self):
        return self.process.poll() is None

    @property
    def output(self):
        return self._output or ""


def end_programs(prefix, names):
    """Ends the Windows programs of those names running in the Wine prefix; processes of other
    prefixes (another test run) and anything else on the machine stay."""
    pattern = "(" + "|".join(names) + r")\.exe"
    found = subprocess.run(["pgrep", "-f", pattern], capture_output=True, text=True).stdout.split()
    for pid in found:
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in environment:
            subprocess.run(["kill", pid], capture_output=True)
    time.sleep(0.3)


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


def visible_windows_of(pid):
    found = xdotool("search", "--onlyvisible", "--pid", str(pid))
    return found.split() if found else []


class Window:
    """The installer's window on the X display."""

    def __init__(self, window_id):
        self.id = window_id

    @classmethod
    def find(cls, title=TITLE, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = xdotool("search", "--onlyvisible", "--name", "^" + re.escape(title) + "$")
            if found:
                window = cls(found.split()[0])
                time.sleep(0.5)  # the show animation
                return window
            time.sleep(0.2)
        return None

    def origin(self):
        shell = xdotool("getwindowgeometry", "--shell", self.id)
        values = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def exists(self):
        """Still shown on the display."""
        return self.id in xdotool("search", "--onlyvisible", "--name", ".").split()

    def click(self, where, settle=0.4):
        """A real mouse click at a named point or at (x, y) of the window."""
        x, y = POINTS[where] if isinstance(where, str) else where
        left, top = self.origin()
        xdotool("mousemove", "--sync", str(left + x), str(top + y))
        time.sleep(0.1)
        xdotool("click", "1")
        time.sleep(settle)

    def key(self, name, settle=0.4):
        xdotool("key", name)
        time.sleep(settle)

    def screenshot(self, path, area=(0, 0, 614, 414)):
        """The window (or an area x, y, width, height of it) as a PNG file."""
        left, top = self.origin()
        x, y, width, height = area
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{left + x}+{top + y}", "+repage",
                        path], check=True)

    def pixel(self, x, y):
        """(r, g, b) of the screen at (x, y) of the window."""
        left, top = self.origin()
        text = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{left + x}+{top + y}", "-depth", "8",
                               "txt:-"], capture_output=True, text=True).stdout
        match = re.search(r"\((\d+),(\d+),(\d+)", text.splitlines()[-1])
        return tuple(int(v) for v in match.groups())


def is_blue(rgb):
    """The installer's buttons when enabled: strong blue, unlike white, grey or disabled pale blue."""
    r, _, b = rgb
    return b > 200 and r < 120


def is_dimmed(rgb):
    """Under an overlay box the page lies beneath translucent black: white turns mid grey."""
    return all(60 < v < 180 for v in rgb)


def wait_until(condition, timeout=30, step=0.2):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(step)
    return False
