"""The installer's import table holds KnownDLLs only: Windows takes those from System32 whatever
folder the installer runs from, where any other DLL named in the table could be planted. It
imports no function newer than Windows 7 (such an import stops the exe from starting there),
and its manifest asks for administrator rights, names Windows 7 and declares its DPI awareness.

  test_imports.py EXE...   (the i686 product and the x86_64 twin)
"""
import re
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

# KnownDLLs of every Windows from 7 on (ntdll is always the system's).
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "gdi32.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll",
    "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll",
    "ws2_32.dll",
}
IMPORT_DIRECTORY = 1
# Functions the installer may want that Windows 7 SP1 lacks: looked up at run time instead.
NEWER_THAN_WINDOWS_7 = {
    "GetDpiForWindow", "GetDpiForSystem", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi",
    "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext", "GetThreadDpiAwarenessContext",
    "GetAwarenessFromDpiAwarenessContext", "EnableNonClientDpiScaling", "SystemParametersInfoForDpi",
    "GetDpiForMonitor", "SetProcessDpiAwareness", "GetProcessDpiAwareness", "GetSystemTimePreciseAsFileTime",
}
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"


def imported_dlls(path):
    """The DLL names of a PE file's import directory, read from the file itself."""
    return list(imports(path))


def imports(path):
    """{DLL name: [function names imported by name]} of a PE file's import directory."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path} is not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    import_rva = struct.unpack_from("<I", data, directories + 8 * IMPORT_DIRECTORY)[0]
    table = optional + optional_size

    def offset(rva):
        for virtual_size, address, raw in ((s[0], s[1], s[2]) for s in
                                           (struct.unpack_from("<8xII4xI", data, table + 40 * i)
                                            for i in range(sections))):
            if address <= rva < address + virtual_size:
                return rva - address + raw
        raise ValueError(f"RVA {rva:#x} outside every section")

    def text(rva):
        start = offset(rva)
        return data[start:data.index(b"\0", start)].decode("ascii")

    entry_format, by_ordinal = ("<I", 1 << 31) if magic == 0x10B else ("<Q", 1 << 63)
    entry_size = struct.calcsize(entry_format)
    tables = {}
    descriptor = offset(import_rva)
    while True:
        lookup_rva, name_rva, address_rva = struct.unpack_from("<I8xII", data, descriptor)
        if name_rva == 0:
            return tables
        functions = []
        entry = offset(lookup_rva or address_rva)
        while True:
            value = struct.unpack_from(entry_format, data, entry)[0]
            if value == 0:
                break
            if not value & by_ordinal:
                functions.append(text((value & 0x7FFFFFFF) + 2))  # past the hint
            entry += entry_size
        tables[text(name_rva)] = functions
        descriptor += 20


def manifest(path):
    """The application manifest embedded in the executable, parsed."""
    with open(path, "rb") as f:
        data = f.read()
    found = re.search(rb"<assembly .*?</assembly>", data, re.S)
    if not found:
        raise ValueError(f"{path} carries no manifest")
    return ElementTree.fromstring(found.group(0))


class ImportTableTest(unittest.TestCase):
    def test_only_known_dlls_are_imported(self):
        for exe in EXES:
            with self.subTest(exe):
                names = imported_dlls(exe)
                self.assertIn("kernel32.dll", [n.lower() for n in names], "the table was read")
                self.assertEqual([], [n for n in names if n.lower() not in KNOWN_DLLS])

    def test_nothing_newer_than_windows_7_is_imported(self):
        for exe in EXES:
            with self.subTest(exe):
                tables = imports(exe)
                self.assertIn("CreateWindowExW", tables.get("USER32.dll", []) + tables.get("user32.dll", []))
                newer = [f"{dll}!{name}" for dll, names in tables.items() for name in names
                         if name in NEWER_THAN_WINDOWS_7]
                self.assertEqual([], newer)

    def test_manifest_asks_for_administrator_names_windows_7_and_is_dpi_aware_per_monitor(self):
        for exe in EXES:
            with self.subTest(exe):
                root = manifest(exe)
                def texts(tag):
                    return [e.text or "" for e in root.iter() if e.tag.endswith("}" + tag)]
                levels = [e.get("level") for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
                self.assertEqual(["requireAdministrator"], levels)
                self.assertIn(WINDOWS_7, [e.get("Id") for e in root.iter() if e.tag.endswith("}supportedOS")])
                self.assertEqual(["true"], texts("dpiAware"))  # Windows 7 and 8: system aware
                self.assertEqual("PerMonitorV2", texts("dpiAwareness")[0].split(",")[0].strip())


if __name__ == "__main__":
    EXES = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
