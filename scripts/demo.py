#!/usr/bin/env python3
"""The installer's main job, start to end, on this machine: a demo client package made with
lmpack, lmserve with the API and that package, then LMInstaller.exe under Wine pointed at it.

  demo.py [--drive]

With --drive (no display of one's own) the window is driven with real input through a quick
installation, every page is saved under out/demo/, and the installed client is started.
Without it the user clicks through the window.
"""
import io
import os
import shutil
import subprocess
import sys
import time
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "lmdrive"))
sys.path.insert(0, os.path.join(ROOT, "tools", "lmpack"))
import lmdrive  # noqa: E402
import lmpack  # noqa: E402

BUILD = os.path.join(ROOT, "build", "x86_64")
OUT = os.path.join(ROOT, "out", "demo")
STATE = os.path.join(OUT, "lmserve")
PROBE = os.path.join(BUILD, "tests", "e2e", "lmprobe.exe")
PREFIX = os.environ.get("WINEPREFIX", os.path.join(ROOT, "build", "wineprefix"))
FOLDER = "C:\\Program Files (x86)\\Lumora"
UNINSTALL_KEY = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Lumora"


def make_package():
    """The client as a vendor would ship it: programs, data in subfolders and others.zip."""
    src = os.path.join(OUT, "client")
    shutil.rmtree(src, ignore_errors=True)
    with open(os.path.join(BUILD, "tools", "democlient", "democlient.exe"), "rb") as f:
        program = f.read()
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("web/", "")
        z.writestr("web/index.html", "<html><body>卢摩拉</body></html>\r\n")
        z.writestr("web/app.js", "console.log('lumora');\r\n" * 200)
    files = {
        "LMLanuch.exe": program, "Lumora.exe": program, "LMUninstall.exe": program,
        "data/config/settings.ini": "[client]\r\nchannel=demo\r\n".encode(),
        "data/lang/zh-CN.txt": "卢摩拉 学生端\r\n".encode("utf-8"),
        "res/media/intro.bin": os.urandom(3 * 1024 * 1024),
        "others.zip": archive.getvalue(),
    }
    for name, data in files.items():
        path = os.path.join(src, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    lmpack.pack(src, os.path.join(OUT, "www", "packages", "lumora", "8.0.3", "pc"))
    print(f"demo package: {len(files)} files, made with lmpack")


def probe(*args):
    result = subprocess.run([lmdrive.WINE_RUN, PROBE, *args], capture_output=True)
    return result.stdout.decode("utf-8").splitlines()


def drive(run):
    """A quick installation with real clicks, a screenshot of each page."""
    window = lmdrive.Window.find(timeout=120)
    if not window:
        sys.exit("the installer's window did not appear")
    shot = lambda name: window.screenshot(os.path.join(OUT, name + ".png"))  # noqa: E731
    shot("01-welcome")
    window.click("licence", settle=1.2)
    shot("02-licence")
    window.click("continue", settle=1.2)
    window.click("agree")
    shot("03-agreed")
    window.click("custom", settle=1.0)
    shot("04-custom")
    window.click("back", settle=1.0)
    # The media file comes slowly, so that the progress page can be seen.
    set_faults({"/packages/lumora/8.0.3/pc/res/media/intro.bin.cab": {"slow_ms": 40}})
    window.click("quick_install", settle=2.5)
    shot("05-progress")
    if not lmdrive.wait_until(lambda: lmdrive.is_blue(window.pixel(*lmdrive.POINTS["start_using"])), 180):
        shot("06-not-complete")
        sys.exit("the installation did not complete")
    time.sleep(0.8)
    shot("06-complete")
    window.click("start_using")
    code = run.wait(60)
    time.sleep(3)
    subprocess.run(["import", "-window", "root", os.path.join(OUT, "07-client-started.png")])
    return code


def set_faults(faults):
    import json
    with open(os.path.join(STATE, "faults.json"), "w") as f:
        json.dump(faults, f)


def report(code):
    drive_c = os.path.join(PREFIX, "drive_c")
    folder = os.path.join(drive_c, "Program Files (x86)", "Lumora")
    print(f"\nLMInstaller.exe exited with {code}; installed in {FOLDER}:")
    for base, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            path = os.path.join(base, name)
            print(f"  {os.path.relpath(path, folder):40} {os.path.getsize(path):>9} bytes")
    print("uninstall entry (HKLM, 32-bit view):")
    for value in ("DisplayName", "DisplayVersion", "Publisher", "InstallLocation", "UninstallString"):
        found = next(iter(probe("reg", "HKLM", UNINSTALL_KEY, value)), "(missing)")
        print(f"  {value:16} {found}")
    protocol = next(iter(probe("reg", "HKCR", r"lumora\shell\open\command")), "(missing)")
    print(f"  lumora://        {protocol}")
    desktop, programs = probe("folders")[:2]
    for link in (desktop + "\\卢摩拉.lnk", programs + "\\卢摩拉\\卢摩拉.lnk", programs + "\\卢摩拉\\卸载卢摩拉.lnk"):
        target = next(iter(probe("shortcut", link)), "(missing)")
        print(f"  shortcut {link} -> {target}")
    started = os.path.exists(os.path.join(folder, "LMLanuch.exe.started"))
    print(f"client started from the complete page: {'yes' if started else 'no'}")
    shots = sorted(name for name in os.listdir(OUT) if name.endswith(".png"))
    if shots:
        print(f"screenshots in {OUT}: {', '.join(shots)}")
    return started


def main():
    driven = "--drive" in sys.argv
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.endswith(".png"):
            os.remove(os.path.join(OUT, old))
    make_package()
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "lmserve", "lmserve.py"), "start",
                    "--state", STATE, "--root", os.path.join(OUT, "www")], check=True)
    set_faults({})
    try:
        lmdrive.end_programs(PREFIX, ("LMInstaller", "LMLanuch"))
        shutil.rmtree(os.path.join(PREFIX, "drive_c", "Program Files (x86)", "Lumora"), ignore_errors=True)
        with open(os.path.join(STATE, "url")) as f:
            url = f.read().strip()
        lmdrive.set_installer_policy(url, lmdrive.windows_path(os.path.join(STATE, "ca.pem")))
        print(f"LMInstaller.exe against {url}" + ("" if driven else ": click through the window"))
        run = lmdrive.Run(os.path.join(BUILD, "src", "lminstaller", "LMInstaller.exe"), ())
        code = drive(run) if driven else run.wait(timeout=24 * 3600)
        ok = report(code)
    finally:
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "lmserve", "lmserve.py"), "stop",
                        "--state", STATE], capture_output=True)
    sys.exit(0 if ok or not driven else 1)


if __name__ == "__main__":
    main()
