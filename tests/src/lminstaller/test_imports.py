"""The installer's import table holds KnownDLLs only: Windows takes those from System32 whatever
folder the installer runs from, where any other DLL named in the table could be planted.

  test_imports.py EXE...   (the i686 product and the x86_64 twin)
"""
import struct
import sys
import unittest

# KnownDLLs of every Windows from 7 on (ntdll is always the system's).
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "gdi32.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll",
    "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll",
    "ws2_32.dll",
}
IMPORT_DIRECTORY = 1


def imported_dlls(path):
    """The DLL names of a PE file's import directory, read from the file itself."""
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

    names = []
    descriptor = offset(import_rva)
    while True:
        name_rva = struct.unpack_from("<12xI", data, descriptor)[0]
        if name_rva == 0:
            return names
        start = offset(name_rva)
        names.append(data[start:data.index(b"\0", start)].decode("ascii"))
        descriptor += 20


class ImportTableTest(unittest.TestCase):
    def test_only_known_dlls_are_imported(self):
        for exe in EXES:
            with self.subTest(exe):
                names = imported_dlls(exe)
                self.assertIn("kernel32.dll", [n.lower() for n in names], "the table was read")
                self.assertEqual([], [n for n in names if n.lower() not in KNOWN_DLLS])


if __name__ == "__main__":
    EXES = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
