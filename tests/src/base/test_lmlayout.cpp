/*
 * Exercises LMLayout, which copies a package from the test HTTPS server into a local layout
 * folder, and ReadLayoutVersion, which parses the version.json that a finished run leaves there.
 * Each LayoutTest trusts the test server's CA and points APPDATA into a scratch folder. MakeLayout
 * runs one writer to its end and reports the Result and the file it names as failed. The server's
 * request log, read from a mark, shows which cabinets a run fetched, so a rerun can be shown to
 * fetch only missing or damaged ones. Fault injection slows or stalls chosen paths to test Stop
 * from another thread. InstallFromLayoutTest gives a finished layout to a RecordingEngine as its
 * source instead of the network.
 */
#include "src/base/lmlayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "pblib/common/cfileutil.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/ctransfer.h"
#include "src/base/lmlayoutversion.h"
#include "tests/src/base/enginetestsupport.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ReadFileBytes;
using lmtest::RecordingEngine;
using lmtest::ServerFaults;
using lmtest::TestServer;
using lmtest::WriteFileBytes;

// Every cabinet of the "full" package, including nested ones whose relative paths use backslashes;
// each is compared byte for byte with the served copy.
const char *const kFullCabinets[] = {"LMLanuch.exe.cab", "LMUninstall.exe.cab", "Lumora.exe.cab", "bin\\x.dll.cab",
                                     "data\\web\\index.html.cab", "others.zip.cab", "sub\\others.zip.cab"};

// The paths of the cabinets the server was asked for (GET) since mark, sorted.
std::vector<std::string> CabinetsFetchedSince(size_t mark)
{
    std::vector<std::string> fetched;
    for (const Json::Value &request : TestServer::Get().RequestsSince(mark)) {
        const std::string path = request["path"].asString();
        // Only GET requests ending in ".cab" count; the size test keeps compare in range, so a
        // path of four characters or fewer never matches.
        if (request["method"].asString() == "GET" && path.size() > 4 && path.compare(path.size() - 4, 4, ".cab") == 0)
            fetched.push_back(path);
    }
    // Sorting makes the result comparable with a fixed expected list whatever order the writer
    // fetched in.
    std::sort(fetched.begin(), fetched.end());
    return fetched;
}

class LayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Downloads from the test server are validated against the server's own CA file.
        MAGA::SetTrustedCaFile(TestServer::Get().CaFile());
        // APPDATA is redirected into the scratch folder for every test and deleted again in
        // TearDown, not restored.
        SetEnvironmentVariableA("APPDATA", (dir / "appdata").c_str());
    }
    void TearDown() override { SetEnvironmentVariableA("APPDATA", nullptr); }

    // versionName carries non-ASCII UTF-8 and description carries embedded quotes, so the round
    // trip through version.json checks both encoding and escaping.
    static LMAppVersionInfo VersionOf(const std::string &package)
    {
        LMAppVersionInfo version;
        version.versionCode = 80009;
        version.versionName = "8.0.9.1 \xe5\x8d\xa2\xe6\x91\xa9\xe6\x8b\x89";  // UTF-8, as the server sends it
        version.description = "a \"quoted\" note";
        version.url = TestServer::Get().Url() + "/pkg/" + package;
        version.forceUpdate = 1;
        return version;
    }

    // FailedName is read only after Run has returned and is converted to the ANSI code page; a
    // null failed skips it.
    LMLayout::Result MakeLayout(const std::string &package, std::string *failed = nullptr)
    {
        LMLayout writer(lmtest::Wide(layout), VersionOf(package));
        const LMLayout::Result result = writer.Run();
        if (failed)
            *failed = MAGA::WideToMultiByte(writer.FailedName(), CP_ACP);
        return result;
    }

    std::string InLayout(const std::string &relative) const { return layout + "\\" + relative; }
    static std::string Served(const std::string &package, const std::string &relative)
    {
        return TestServer::Get().RootPath("pkg\\" + package + "\\" + relative);
    }
    bool HasVersionFile() const { return MAGA::IsFileExist(InLayout("version.json")); }

    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    // The layout path contains a space and a nested folder, and neither exists before the first
    // run.
    const std::string layout = dir / "layout\\room 12";
};

TEST_F(LayoutTest, HoldsThePackageAndASecondRunFetchesOnlyWhatIsMissingOrDamaged)
{
    ASSERT_EQ(LMLayout::Result::Complete, MakeLayout("full")) << log.Text();
    for (const char *file : {"filelist.lst", "filelist.sha256"})
        EXPECT_EQ(ReadFileBytes(Served("full", file)), ReadFileBytes(InLayout(file))) << file;
    for (const char *cabinet : kFullCabinets)
        EXPECT_EQ(ReadFileBytes(Served("full", cabinet)), ReadFileBytes(InLayout(cabinet))) << cabinet;
    LMAppVersionInfo written;
    ASSERT_TRUE(ReadLayoutVersion(lmtest::Wide(InLayout("version.json")), written));
    const LMAppVersionInfo asked = VersionOf("full");
    EXPECT_EQ(asked.versionCode, written.versionCode);
    EXPECT_EQ(asked.versionName, written.versionName);
    EXPECT_EQ(asked.description, written.description);
    EXPECT_EQ(asked.url, written.url);
    EXPECT_EQ(asked.forceUpdate, written.forceUpdate);
    // No name matching ".layout*" may remain after a complete run: neither a scratch folder nor
    // the lock file.
    EXPECT_EQ(std::vector<std::string>(), lmtest::NamesIn(layout, ".layout*")) << "no scratch folder or lock left";

    size_t mark = TestServer::Get().RequestCount();
    // A rerun on an unchanged layout must request zero cabinets, only verifying what is there.
    ASSERT_EQ(LMLayout::Result::Complete, MakeLayout("full"));
    EXPECT_EQ(std::vector<std::string>(), CabinetsFetchedSince(mark)) << "a whole layout is only checked";

    // One cabinet is deleted and another overwritten with a short wrong text; the next run must
    // fetch exactly these two and log the untouched ones as already present.
    DeleteFileA(InLayout("bin\\x.dll.cab").c_str());
    WriteFileBytes(InLayout("Lumora.exe.cab"), "MSCF damaged by a cut copy");
    mark = TestServer::Get().RequestCount();
    ASSERT_EQ(LMLayout::Result::Complete, MakeLayout("full"));
    // "/pkg/full/Lumora.exe.cab" sorts before "/pkg/full/bin/x.dll.cab" because uppercase letters
    // precede lowercase in byte order, and the server sees the nested path with forward slashes.
    EXPECT_EQ(std::vector<std::string>({"/pkg/full/Lumora.exe.cab", "/pkg/full/bin/x.dll.cab"}),
              CabinetsFetchedSince(mark));
    EXPECT_EQ(ReadFileBytes(Served("full", "Lumora.exe.cab")), ReadFileBytes(InLayout("Lumora.exe.cab")));
    EXPECT_TRUE(log.Contains("already in the layout : LMLanuch.exe"));
}

TEST_F(LayoutTest, AnotherVersionReplacesTheListAndItsChecksums)
{
    ASSERT_EQ(LMLayout::Result::Complete, MakeLayout("full"));
    // The no-sums package has no checksum file, so the previous filelist.sha256 must be removed
    // rather than left to fail the new cabinets.
    ASSERT_EQ(LMLayout::Result::Complete, MakeLayout("no-sums")) << log.Text();
    EXPECT_EQ(ReadFileBytes(Served("no-sums", "filelist.lst")), ReadFileBytes(InLayout("filelist.lst")));
    EXPECT_FALSE(MAGA::IsFileExist(InLayout("filelist.sha256"))) << "the old sums would fail the new cabinets";
    LMAppVersionInfo written;
    ASSERT_TRUE(ReadLayoutVersion(lmtest::Wide(InLayout("version.json")), written));
    EXPECT_EQ(VersionOf("no-sums").url, written.url);
    EXPECT_TRUE(log.Contains("layout of another version, updated"));
}

TEST_F(LayoutTest, FailuresLeaveNoVersionFileAndNameTheFile)
{
    // Each case gives the package, the expected Result, the name FailedName must report (empty
    // when no single file is blamed) and a cabinet that must not be in the layout.
    struct Case {
        const char *package;
        LMLayout::Result result;
        const char *failed, *absent;
    } cases[] = {
        {"missing-item", LMLayout::Result::Download, "b.txt", "b.txt.cab"},
        {"no-such-package", LMLayout::Result::Download, "filelist.lst", "filelist.lst"},
        {"unsafe", LMLayout::Result::FileList, "", "good.txt.cab"},
        {"wrong-sha", LMLayout::Result::Download, "a.txt", "a.txt.cab"},  // fails its check: stays out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.package);
        // The layout is deleted before each case so that one case's leftovers cannot satisfy or
        // break the next case's checks.
        MAGA::DelFolder(layout, false, true);
        std::string failed;
        EXPECT_EQ(c.result, MakeLayout(c.package, &failed));
        EXPECT_EQ(c.failed, failed);
        EXPECT_FALSE(HasVersionFile());
        EXPECT_FALSE(MAGA::IsFileExist(InLayout(c.absent)));
        EXPECT_EQ(std::vector<std::string>(), lmtest::NamesIn(layout, ".layout*"));
    }
}

TEST_F(LayoutTest, StopEndsATransferAndKeepsWhatWasComplete)
{
    // The fault set lasts as long as the ServerFaults object and slows only big.bin.cab, so
    // a.txt.cab can finish before the stop.
    ServerFaults faults(R"({"/pkg/slow/big.bin.cab": {"slow_ms": 100}})");
    LMLayout writer(lmtest::Wide(layout), VersionOf("slow"));
    // The stopper waits at most 600 × 50 ms = 30 s for the log line announcing the big cabinet's
    // download, then 300 ms more so the transfer is under way when Stop arrives.
    std::thread stopper([&] {
        for (int i = 0; i < 600 && !log.Contains("down : " + VersionOf("slow").url + "/big.bin.cab"); ++i)
            Sleep(50);
        Sleep(300);
        writer.Stop();
    });
    const DWORD started = GetTickCount();
    EXPECT_EQ(LMLayout::Result::Cancelled, writer.Run());
    stopper.join();
    // The whole run must end well inside 30 s, showing that Stop cut the slow transfer short.
    EXPECT_LT(GetTickCount() - started, 30000u);
    // The cabinet completed before the stop stays in the layout; the interrupted one must not
    // appear under its final name.
    EXPECT_EQ(ReadFileBytes(Served("slow", "a.txt.cab")), ReadFileBytes(InLayout("a.txt.cab")));
    EXPECT_FALSE(MAGA::IsFileExist(InLayout("big.bin.cab")));
    EXPECT_FALSE(HasVersionFile());
    EXPECT_EQ(std::vector<std::string>(), lmtest::NamesIn(layout, ".layout*"));
}

TEST_F(LayoutTest, StopWhileTheServerHoldsTheIndexEndsTheRunWithinASecond)
{
    // The server holds the list request for 60 s, so only Stop can end the run quickly.
    ServerFaults faults(R"({"/pkg/slow/filelist.lst": {"stall_ms": 60000}})");
    LMLayout writer(lmtest::Wide(layout), VersionOf("slow"));
    const size_t mark = TestServer::Get().RequestCount();
    ULONGLONG stopped = 0;
    std::thread stopper([&] {
        // Polls until the server has received any request since the mark, meaning the writer is
        // now waiting on the list.
        for (int i = 0; i < 600 && TestServer::Get().RequestsSince(mark).empty(); ++i)
            Sleep(50);
        Sleep(300);  // well into the silence
        stopped = GetTickCount64();
        writer.Stop();
    });
    EXPECT_EQ(LMLayout::Result::Cancelled, writer.Run());
    const ULONGLONG ended = GetTickCount64();
    stopper.join();
    // stopped is written by the stopper thread and read only after join, and Run must return
    // within one second of Stop.
    EXPECT_LT(ended - stopped, 1000u);
    EXPECT_EQ(L"", writer.FailedName()) << "a cancel names no file that failed";
    EXPECT_FALSE(HasVersionFile());
}

TEST_F(LayoutTest, SecondWriterOfTheSameFolderIsRefused)
{
    ASSERT_TRUE(MAGA::CreateDirTree(layout));
    // Opening the lock file with share mode 0 holds it exclusively, as a running writer would, so
    // this run must refuse the folder.
    HANDLE held = CreateFileA(InLayout(".layout.lock").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(LMLayout::Result::FolderRefused, MakeLayout("four"));
    CloseHandle(held);
    EXPECT_TRUE(log.Contains("layout folder is in use"));
}

// Each case writes one text to version.json and checks whether ReadLayoutVersion accepts it.
// Accepted cases must yield versionCode 7 and forceUpdate 1, where the value 1 arrives as the
// string "1". A UTF-8 byte-order mark is accepted. Valid JSON padded with 70000 spaces is refused,
// and so is an empty versionName.
TEST(LayoutVersion, MalformedFilesAreRefused)
{
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    const std::string path = dir / "version.json";
    const std::string good = R"({"versionCode": 7, "versionName": "8.0.7", "description": "", "url": "https://h/p",
                                 "forceUpdate": "1"})";
    struct Case {
        const char *what;
        std::string text;
        bool read;
    } cases[] = {
        {"whole", good, true},
        {"with a BOM", "\xEF\xBB\xBF" + good, true},
        {"not JSON", "{\"versionCode\": 7,", false},
        {"an array", "[" + good + "]", false},
        {"no forceUpdate", R"({"versionCode": 7, "versionName": "8.0.7", "description": "", "url": "u"})", false},
        {"an object for a name",
         R"({"versionCode": 7, "versionName": {}, "description": "", "url": "u", "forceUpdate": 0})", false},
        {"no name", R"({"versionCode": 7, "versionName": "", "description": "", "url": "u", "forceUpdate": 0})", false},
        {"too big", good + std::string(70000, ' '), false},
        {"empty", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(path, c.text);
        LMAppVersionInfo info;
        EXPECT_EQ(c.read, ReadLayoutVersion(lmtest::Wide(path), info));
        if (c.read) {
            EXPECT_EQ(7, info.versionCode);
            EXPECT_EQ(1, info.forceUpdate);
        }
    }
    LMAppVersionInfo info;
    // A missing file fails too, and it is logged as unreadable, a message separate from the one
    // for malformed content.
    EXPECT_FALSE(ReadLayoutVersion(lmtest::Wide(dir / "missing.json"), info));
    EXPECT_TRUE(log.Contains("version.json is malformed"));
    EXPECT_TRUE(log.Contains("version.json cannot be read"));
}

// Installations from a layout: the engine reads the list and the cabinets from the folder and
// checks them as it checks downloads.
class InstallFromLayoutTest : public LayoutTest {
protected:
    // Expects SetInfo and Start to return 1. An empty source means the network, as in the first
    // install below. The last recorded status is the final state.
    std::vector<RecordingEngine::Status> InstallFrom(RecordingEngine &engine, const std::wstring &source,
                                                     const std::string &package)
    {
        EXPECT_EQ(1, engine.SetInfo(VersionOf(package).url.c_str(), lmtest::Wide(programs)));
        engine.SetVersion("8.0.9.1", 80009);
        engine.SetSource(source);
        EXPECT_EQ(1, engine.Start());
        EXPECT_TRUE(engine.WaitForEnd());
        return engine.Statuses();
    }
    std::string Installed(const std::string &relative) const { return programs + "\\Lumora\\" + relative; }

    const std::string programs = dir / "Programs";
};

TEST_F(InstallFromLayoutTest, InstallsWithoutTheNetworkWhatTheNetworkWouldInstall)
{
    ASSERT_EQ(LMLayout::Result::Complete, MakeLayout("full"));
    const size_t mark = TestServer::Get().RequestCount();
    RecordingEngine engine;
    const auto statuses = InstallFrom(engine, lmtest::Wide(layout), "full");
    ASSERT_FALSE(statuses.empty());
    ASSERT_EQ(US_COMPLETE, statuses.back().state) << log.Text();
    // An unchanged request count shows that installing from the layout asked nothing of the
    // server.
    EXPECT_EQ(0u, TestServer::Get().RequestCount() - mark) << "nothing is asked of the server";
    for (const char *file : {"LMLanuch.exe", "Lumora.exe", "bin\\x.dll", "data\\web\\index.html", "sub\\others.zip"})
        EXPECT_EQ(ReadFileBytes(lmtest::FixturePath(std::string("pkgsrc\\full\\") + file)), ReadFileBytes(Installed(file)))
            << file;
    // others.zip is unpacked during the install, so res\a.txt must hold the zip's content.
    EXPECT_EQ("unzipped a\r\n", ReadFileBytes(Installed("res\\a.txt"))) << "others.zip unpacked";
    // The log names each cabinet by its layout path in forward-slash form, so the expected text is
    // built from the backslashed layout path by a lambda.
    EXPECT_TRUE(log.Contains("from layout : " + [this] {
        std::string forward = layout;
        MAGA::ToForwardSlash(forward);
        return forward;
    }() + "/bin/x.dll.cab"));
}

TEST_F(InstallFromLayoutTest, DamagedOrIncompleteLayoutFailsAndKeepsThePreviousVersion)
{
    {
        // The inner scope destroys this engine before the loop creates the next ones.
        RecordingEngine first;  // from the network; one engine at a time on the machine
        ASSERT_EQ(US_COMPLETE, InstallFrom(first, L"", "many").back().state);
    }
    struct Case {
        const char *what;
        std::function<void()> damage;
        std::wstring failed;
    } cases[] = {
        {"the previous version's cabinet",
         [&] { WriteFileBytes(InLayout("m07.txt.cab"), ReadFileBytes(Served("many", "m07.txt.cab"))); }, L"m07.txt"},
        {"a missing cabinet", [&] { DeleteFileA(InLayout("added\\new.txt.cab").c_str()); }, L"new.txt"},
        {"a missing list", [&] { DeleteFileA(InLayout("filelist.lst").c_str()); }, L"filelist.lst"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass first remakes the layout, which mends the damage from the previous case, then
        // applies its own damage.
        ASSERT_EQ(LMLayout::Result::Complete, MakeLayout("many-next")) << "a second run mends the layout";
        c.damage();
        RecordingEngine engine;
        const auto statuses = InstallFrom(engine, lmtest::Wide(layout), "many-next");
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(US_DOWN_FAILED, statuses.back().state);
        EXPECT_EQ(c.failed, statuses.back().text);
        // After every failure the earlier install stays: m07.txt keeps the first version's content
        // and the added folder never appears.
        EXPECT_EQ("v1 7\r\n", ReadFileBytes(Installed("m07.txt")));
        EXPECT_FALSE(MAGA::IsFileExist(Installed("added")));
    }
    EXPECT_TRUE(log.Contains("sha256 mismatch : m07.txt"));
    EXPECT_TRUE(log.Contains("layout file missing"));
}

}  // namespace
