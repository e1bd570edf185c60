"""What the end-to-end tests share: where the build, the server and the Wine prefix are, the
server's switches, lmprobe, and a scratch folder on the Wine C: drive for each test."""
import glob
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "lmdrive"))
import lmdrive  # noqa: E402

BUILD = os.environ.get("LMI_BUILD_DIR", os.path.join(ROOT, "build", "x86_64"))
SERVER_DIR = os.path.join(BUILD, "lmserve")
INSTALLER = os.path.join(BUILD, "src", "lminstaller", "LMInstaller.exe")
PROBE = os.path.join(BUILD, "tests", "e2e", "lmprobe.exe")
PREFIX = os.environ.get("WINEPREFIX", os.path.join(ROOT, "build", "wineprefix"))
DRIVE_C = os.path.join(PREFIX, "drive_c")
VERSION_PATH = "/api/cc/app/latest/client/pc"
UNINSTALL_KEY = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Lumora"
# For offer_package("ok", ...): the largest cabinet takes over three minutes, so an installation
# is still downloading whenever a test closes it.
ENDLESS_DOWNLOAD = {"/e2e/ok/pc/res/big.dat.cab": {"slow_ms": 3000}}


def server_url():
    with open(os.path.join(SERVER_DIR, "url")) as f:
        return f.read().strip()


def set_faults(faults):
    path = os.path.join(SERVER_DIR, "faults.json")
    with open(path + ".new", "w") as f:
        json.dump(faults, f)
    os.replace(path + ".new", path)


def offer_package(case, **more_faults):
    """The version answer names the end-to-end package `case`; further switches by path."""
    faults = {VERSION_PATH: {"data": {"url": f"{server_url()}/e2e/{case}/setup.exe"}}}
    faults.update(more_faults)
    set_faults(faults)


def use_server(api_url=None):
    """Points the installer at lmserve (or at api_url) through the policy key."""
    lmdrive.set_installer_policy(api_url or server_url(), lmdrive.windows_path(os.path.join(SERVER_DIR, "ca.pem")))


def request_count():
    with open(os.path.join(SERVER_DIR, "requests.log")) as f:
        return sum(1 for _ in f)


def requests_since(mark):
    """The requests lmserve logged after mark (a request_count())."""
    with open(os.path.join(SERVER_DIR, "requests.log")) as f:
        return [json.loads(line) for line in f.readlines()[mark:]]


class PlainListener:
    """A plain TCP listener on 127.0.0.1 that counts connections and answers nothing."""

    def __init__(self):
        import socket
        import threading
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.socket.settimeout(0.1)
        self.url = f"http://127.0.0.1:{self.socket.getsockname()[1]}"
        self.connections = 0
        self.stopped = False
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        import socket
        while not self.stopped:
            try:
                peer, _ = self.socket.accept()
            except socket.timeout:
                continue
            self.connections += 1
            peer.close()

    def close(self):
        self.stopped = True
        self.thread.join()
        self.socket.close()


def probe(*args):
    """lmprobe's exit code and output lines."""
    result = subprocess.run([lmdrive.WINE_RUN, PROBE, *args], capture_output=True)
    return result.returncode, result.stdout.decode("utf-8").splitlines()


def registry(root, key, value=""):
    code, lines = probe("reg", root, key, *([value] if value else []))
    return lines[0] if code == 0 and lines else None


def shortcut(path):
    code, lines = probe("shortcut", path)
    return tuple(lines[:2]) if code == 0 else None


def common_folders():
    _, lines = probe("folders")
    return lines[0], lines[1]


def foreground_title():
    _, lines = probe("foreground")
    return lines[0] if lines else ""


def read_window(title=lmdrive.TITLE):
    """The window of that title (the installer's by default) as screen readers get it, read through
    MSAA by lmprobe: a dict per object with "name", "role" ("pushbutton", "link", "checkbutton",
    "statictext", "graphic", "progressbar", "text", "pagetablist", "propertypage", "client",
    "separator", "animation", or the number), "state" (a list of "unavailable", "checked",
    "focused", "focusable", "invisible", "offscreen", "readonly", "linked", "hottracked",
    "pressed"), "value", "location" ([x, y, width, height] on the screen) and "children"; None
    when there is no such window or it gives no tree."""
    code, lines = probe("tree", title)
    return json.loads(lines[0]) if code == 0 and lines and lines[0].startswith("{") else None


def find(tree, name=None, role=None, state=(), shown=True):
    """The first object of tree (read_window's), depth first, whose name equals name (or, for a
    callable, makes it true), whose role is role and whose state holds every flag of state (a flag
    or a list); a condition left at None is not checked. Objects marked invisible, and what lies
    under them, are skipped while shown is true, since hidden pages repeat the names of shown ones.
    None when nothing matches."""
    flags = [state] if isinstance(state, str) else list(state)
    pending = [tree] if tree else []
    while pending:
        node = pending.pop(0)
        if shown and "invisible" in node["state"]:
            continue
        if ((name is None or (name(node["name"]) if callable(name) else node["name"] == name))
                and (role is None or node["role"] == role) and all(f in node["state"] for f in flags)):
            return node
        pending[0:0] = node["children"]
    return None


def wait_window(condition, timeout=30, title=lmdrive.TITLE):
    """Reads the window again and again until condition(tree) is true; the tree that made it true,
    or None when the time ran out (the last reading is in wait_window.last for the message)."""
    deadline = time.time() + timeout
    while True:
        tree = read_window(title)
        wait_window.last = tree
        if tree is not None and condition(tree):
            return tree
        if time.time() >= deadline:
            return None
        time.sleep(0.2)


wait_window.last = None


def log_files():
    return glob.glob(os.path.join(DRIVE_C, "users", "*", "AppData", "Roaming", "LumoraV8", "*_lm_install.log"))


class LogMark:
    """The installer's log from now on."""

    def __init__(self):
        self.sizes = {path: os.path.getsize(path) for path in log_files()}

    def text(self):
        pieces = []
        for path in log_files():
            with open(path, "rb") as f:
                f.seek(self.sizes.get(path, 0))
                pieces.append(f.read().decode("gbk", "replace"))
        return "".join(pieces)


def end_stray_installers():
    """Ends what earlier steps left running in this Wine prefix."""
    lmdrive.end_programs(PREFIX, ("LMInstaller", "democlient", "LMLanuch", "Lumora", "lmprobe"))


class EndToEndTest(unittest.TestCase):
    """A scratch folder on C: (self.folder, Windows name self.win_folder) and a copy of the
    installer in it, so that a crash dump lands there; the server without switches."""

    def setUp(self):
        end_stray_installers()
        set_faults({})
        use_server()
        name = f"e2e-{os.getpid()}-{self.id().rsplit('.', 1)[-1]}"
        self.folder = os.path.join(DRIVE_C, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.win_folder = "C:\\" + name
        self.installer = os.path.join(self.folder, "LMInstaller.exe")
        shutil.copy(INSTALLER, self.installer)
        self.log = LogMark()

    def tearDown(self):
        end_stray_installers()
        set_faults({})
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args, env=None):
        """The installer with args; env adds to this process's environment."""
        return lmdrive.Run(self.installer, args, env)

    def open_window(self, *args):
        """The installer started with args and its window, once the start-up version query has
        answered (the window shows at once and asks the server meanwhile)."""
        run = self.start(*args)
        window = lmdrive.Window.find()
        if window is None:
            state = "still running" if run.running() else f"ended with {run.wait(1)}"
            log_end = "\n".join(self.log.text().splitlines()[-40:])
            self.fail(f"the installer's window did not appear; the installer {state}; the end of its log:\n{log_end}")
        self.assertTrue(lmdrive.wait_until(lambda: "[_GetVersionInfo]" in self.log.text(), 60),
                        "the version query did not answer")
        return run, window

    def installed(self, folder, relative):
        """The Linux path of relative inside a Windows folder on C:."""
        return os.path.join(DRIVE_C, *folder[3:].split("\\"), *relative.split("/"))


def main():
    unittest.main(verbosity=2)
