#!/usr/bin/env python3
"""Turns a folder of files into a package folder for the installer.

  lmpack.py SRC_DIR OUT_DIR [--codepage cp936]

Each file NAME becomes OUT_DIR/NAME.cab, a one-file MSZIP cabinet, OUT_DIR/filelist.lst
gets one line "NAME,SIZE,MTIME\\r\\n" per file, and OUT_DIR/filelist.sha256 one line
"HEX  NAME\\n" (as sha256sum writes it), both in the given Windows code page.
As a library: lmpack.pack(src, out, codepage="cp936") -> [(name, size, mtime), ...].
"""
import argparse
import codecs
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile

FILE_LIST_NAME = "filelist.lst"
CHECKSUMS_NAME = "filelist.sha256"
MAX_SIZE = 2**31 - 1  # the installer reads the size as a signed 32-bit number
# Characters Windows does not allow in file names; "," would also split a file list line.
FORBIDDEN_CHARACTERS = set('<>:"|?*\\,') | {chr(code) for code in range(32)} | {chr(127)}
# Names Windows opens as devices, in any folder and with any extension.
DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"} | {f"{d}{n}" for d in ("COM", "LPT") for n in range(1, 10)}


class PackError(Exception):
    pass


def scan_folder(folder, prefix=""):
    """(name, path, stat) of every regular file below folder, sorted by name at each level."""
    entries = sorted(os.scandir(folder), key=lambda entry: entry.name)
    for entry in entries:
        name = prefix + entry.name
        info = entry.stat(follow_symlinks=False)
        if stat.S_ISDIR(info.st_mode):
            yield from scan_folder(entry.path, name + "/")
        elif stat.S_ISREG(info.st_mode):
            yield name, entry.path, info
        else:
            kind = "a symbolic link" if stat.S_ISLNK(info.st_mode) else "not a regular file"
            raise PackError(f"{entry.path} is {kind}")


def check_file(name, info, codepage):
    bad = sorted(FORBIDDEN_CHARACTERS.intersection(name))
    if bad:
        raise PackError(f"{name!r}: the name contains {''.join(bad)!r}")
    for segment in name.split("/"):
        if segment.endswith((".", " ")):
            raise PackError(f"{name!r}: Windows drops the dot or space that ends {segment!r}")
        if segment.split(".")[0].rstrip(" ").upper() in DEVICE_NAMES:
            raise PackError(f"{name!r}: Windows opens {segment!r} as a device")
    try:
        name.encode(codepage)
    except UnicodeEncodeError:
        raise PackError(f"{name!r}: the name cannot be written in code page {codepage}")
    if info.st_size > MAX_SIZE:
        raise PackError(f"{name!r}: {info.st_size} bytes, files must be smaller than 2 GiB")


def make_cabinet(path, cabinet):
    """A cabinet holding the file under its bare name, made in the file's own folder."""
    folder, bare_name = os.path.split(path)
    os.makedirs(os.path.dirname(cabinet), exist_ok=True)
    try:
        result = subprocess.run(["gcab", "-c", "-z", cabinet, bare_name], cwd=folder,
                                capture_output=True, text=True)
    except FileNotFoundError:
        raise PackError("the gcab command line program is not installed")
    if result.returncode != 0:
        raise PackError(f"gcab failed on {path}: {result.stderr.strip()}")


def file_list_text(entries):
    return "".join("%s,%d,%d\r\n" % entry for entry in entries)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def check_folders(src, out):
    if not os.path.isdir(src):
        raise PackError(f"{src} is not a folder")
    if os.path.exists(out) and not os.path.isdir(out):
        raise PackError(f"{out} exists and is not a folder")
    real_src, real_out = os.path.realpath(src), os.path.realpath(out)
    if os.path.commonpath([real_src, real_out]) in (real_src, real_out):
        raise PackError("the source and output folders must not contain each other")


def check_codepage(codepage):
    try:
        codecs.lookup(codepage)
    except LookupError:
        raise PackError(f"unknown code page {codepage}")


def build_package(files, staging, codepage):
    entries, checksums = [], []
    for name, path, info in files:
        make_cabinet(path, os.path.join(staging, name + ".cab"))
        entries.append((name, info.st_size, int(info.st_mtime)))
        checksums.append(f"{sha256_of(path)}  {name}\n")
    with open(os.path.join(staging, FILE_LIST_NAME), "wb") as f:
        f.write(file_list_text(entries).encode(codepage))
    with open(os.path.join(staging, CHECKSUMS_NAME), "wb") as f:
        f.write("".join(checksums).encode(codepage))
    return entries


def replace_folder(staging, out):
    """Moves the finished package into place; an old OUT is removed only after that."""
    old = None
    if os.path.exists(out):
        old = tempfile.mkdtemp(prefix=".lmpack-old-", dir=os.path.dirname(out))
        os.rename(out, os.path.join(old, "package"))
    try:
        os.rename(staging, out)
    except OSError:
        if old:
            os.rename(os.path.join(old, "package"), out)
        raise
    if old:
        shutil.rmtree(old)


def pack(src, out, codepage="cp936"):
    """Packs src into out; returns [(name, size, mtime), ...] in file list order."""
    out = os.path.abspath(out)
    check_codepage(codepage)
    check_folders(src, out)
    files = list(scan_folder(src))
    for name, _, info in files:
        check_file(name, info, codepage)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".lmpack-new-", dir=os.path.dirname(out))
    try:
        entries = build_package(files, staging, codepage)
        os.chmod(staging, 0o755)  # mkdtemp makes it private
        replace_folder(staging, out)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    return entries


def main(argv):
    parser = argparse.ArgumentParser(prog="lmpack.py", description=__doc__.splitlines()[0])
    parser.add_argument("src", metavar="SRC_DIR")
    parser.add_argument("out", metavar="OUT_DIR")
    parser.add_argument("--codepage", default="cp936", help="code page of filelist.lst")
    args = parser.parse_args(argv)
    try:
        entries = pack(args.src, args.out, args.codepage)
    except (PackError, OSError) as e:
        print(f"lmpack: error: {e}", file=sys.stderr)
        return 1
    total = sum(size for _, size, _ in entries)
    print(f"lmpack: {len(entries)} files, {total} bytes -> {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
