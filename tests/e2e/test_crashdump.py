"""A crash on the engine's worker leaves one minidump next to the executable, written by the
installer's own handler even after someone tried to replace it (test twin trigger)."""
import glob
import os
import re
import struct

from e2esupport import EndToEndTest, main, offer_package

EXCEPTION_STREAM = 6


def exception_thread_of(dump_path):
    """The thread id in the minidump's exception stream, or None."""
    with open(dump_path, "rb") as f:
        data = f.read()
    if data[:4] != b"MDMP":
        return None
    count, directory = struct.unpack_from("<II", data, 8)
    for i in range(count):
        kind, size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        if kind == EXCEPTION_STREAM:
            return struct.unpack_from("<I", data, rva)[0]
    return None


class CrashDumpTest(EndToEndTest):
    def test_worker_crash_leaves_a_dump_naming_the_worker(self):
        offer_package("ok")
        run = self.start("/S", "/D=" + self.win_folder + "\\crash", env={"LMI_TEST_CRASH_IN_WORKER": "1"})
        code = run.wait(180)
        # Windows ends a crashed process with the exception's code. Wine's automatic debugger
        # sometimes ends it with 0 instead (seen here): what matters is that no success was told.
        self.assertNotEqual(-1, code, "the crashed installer did not end")
        self.assertNotIn("installed in", run.output)

        dumps = glob.glob(os.path.join(self.folder, "LMInstaller.exe.*.dmp"))
        self.assertEqual(1, len(dumps), dumps)
        self.assertRegex(os.path.basename(dumps[0]), r"^LMInstaller\.exe\.[0-9a-f]{1,8}\.dmp$")
        match = re.search(r"test crash on thread (\d+), previous filter (\w+)", self.log.text())
        self.assertIsNotNone(match, self.log.text())
        self.assertEqual("null", match.group(2), "the crash handler could not be replaced")
        self.assertEqual(int(match.group(1)), exception_thread_of(dumps[0]))


if __name__ == "__main__":
    main()
