/*
 * Runs the LMUpgrade installer through lmtest::RecordingEngine, which records every status and
 * progress report, against the shared HTTPS TestServer. Each test can make the server misbehave
 * through ServerFaults. Afterwards the tests check installed bytes, uninstall and URL-scheme
 * registry values, shortcuts, access lists and log lines. EngineTest gives every test a scratch
 * folder, installs into its "Programs\\Lumora", trusts the server's CA and points APPDATA into the
 * scratch folder. Child-process roles let a test kill an installer in the middle of its moves, or
 * hold a second engine alive at the same time. Several tests poll with sleeps and time limits, so
 * the order of Start, Stop and WaitForEnd calls matters.
 */
#include "src/base/lmupgrade.h"

#include <gtest/gtest.h>
#include <aclapi.h>
#include <json/writer.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <thread>

#include "lmbuildsettings.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/cregutil.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/ctransfer.h"
#include "src/base/lmcom.h"
#include "tests/src/base/enginetestsupport.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ReadFileBytes;
using lmtest::RecordingEngine;
using lmtest::ServerFaults;
using lmtest::TestServer;
using Status = RecordingEngine::Status;

// The engine writes its uninstall entry under HKEY_LOCAL_MACHINE at this key, and the tests read
// the values back from it.
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora";

// Converts a wide path to the active code page so it can be compared with the std::string paths
// used here.
std::string Ansi(const std::wstring &path) { return MAGA::WideToMultiByte(path, CP_ACP); }

// Keeps only the states, in order, so a test can compare the sequence without its percentages or
// texts.
std::vector<int> StatesOf(const std::vector<Status> &statuses)
{
    std::vector<int> states;
    for (const Status &s : statuses)
        states.push_back(s.state);
    return states;
}

// The search resumes one character past each match, so overlapping matches count: "aaa" holds "aa"
// twice.
size_t CountOf(const std::string &text, const std::string &piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Waits until the engine reports progress of the given download.
bool WaitForTransferOf(RecordingEngine &engine, const std::string &fileName)
{
    // 600 polls of 50 ms each give the engine about 30 seconds to report the download. The name is
    // compared in wide form because progress names are wide.
    for (int i = 0; i < 600; ++i) {
        for (auto &p : engine.ProgressReports())
            if (p.fileName == lmtest::Wide(fileName))
                return true;
        Sleep(50);
    }
    return false;
}

// Whether the installed file already holds text; read while sharing everything, so that the
// installation going on may still rename it.
bool Holds(const std::string &path, const std::string &text)
{
    // All three share modes are granted, so this read never stops the engine from renaming or
    // replacing the file.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The buffer is one byte longer than text, so a file that starts with text but goes on past it
    // reads one byte more and does not match.
    std::string data(text.size() + 1, '\0');
    DWORD read = 0;
    // The ReadFile result is not checked: on failure read stays 0 and the comparison is made
    // against an empty string.
    ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &read, nullptr);
    CloseHandle(file);
    return data.substr(0, read) == text;
}

// Every file and folder below folder (staging folders left out) with the bytes of the files.
std::map<std::string, std::string> Snapshot(const std::string &folder = std::string(), const std::string &below = std::string())
{
    std::map<std::string, std::string> found;
    // With no folder the result is the empty map, so Snapshot() with no arguments is the expected
    // value for "nothing there".
    if (folder.empty())
        return found;
    WIN32_FIND_DATAA entry;
    // below is a path relative to folder that ends in "/", so each call lists one level. Recursion
    // then adds the deeper levels.
    HANDLE find = FindFirstFileA((folder + "/" + below + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do {
        const std::string name = entry.cFileName;
        // The ".tmp" prefix is skipped only at the top level, which leaves out the staging folders
        // but keeps any deeper name that starts with ".tmp".
        if (name == "." || name == ".." || (below.empty() && name.compare(0, 4, ".tmp") == 0))
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A folder is stored as a key ending in "/" with an empty value, followed by its
            // contents: "bin/" and then "bin/x.dll".
            found[below + name + "/"] = "";
            for (auto &inner : Snapshot(folder, below + name + "/"))
                found.insert(inner);
        } else {
            found[below + name] = ReadFileBytes(folder + "/" + below + name);
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return found;
}

// Staging folders (".tmp" and ".tmp-<random>") in an install folder.
std::vector<std::string> StagingFoldersIn(const std::string &folder) { return lmtest::NamesIn(folder, ".tmp*"); }

// What an access list read back grants Everyone (Wine keeps a folder's list as Unix mode bits:
// write for Everyone is o+w), or 0 when it does not name Everyone.
ACCESS_MASK EveryoneRights(const std::string &path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return ~0u;
    ACCESS_MASK rights = 0;
    // Only access-allowed entries for the World SID are combined; deny entries are not subtracted.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        if (GetAce(dacl, i, reinterpret_cast<void **>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            IsWellKnownSid(&ace->SidStart, WinWorldSid))
            rights |= ace->Mask;
    }
    // dacl points into descriptor, so freeing the descriptor frees both.
    LocalFree(descriptor);
    return rights;
}

// Opens path to everyone, as a folder a student may write.
bool GrantEveryoneFullControl(const std::string &path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The SDDL string grants full access to Everyone (WD) and to SYSTEM (SY), inherited by files
    // and subfolders (OICI).
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // The DACL pointer refers into descriptor, so descriptor must stay allocated until
    // SetNamedSecurityInfoA has used it.
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    DWORD error = SetNamedSecurityInfoA(const_cast<char *>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    // Success also needs the read-back to show write access for Everyone, so a test that needs an
    // open folder cannot start from a closed one.
    return error == ERROR_SUCCESS && (EveryoneRights(path) & FILE_WRITE_DATA);
}

// Covers every right that lets a holder change an object's data, attributes, access list or owner,
// or delete it or its children. Any one of these bits granted to Everyone fails the takeover test.
const ACCESS_MASK kAnyWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | DELETE |
                              WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD;

// Registry values and shortcut targets use backslashes, while installFolder uses forward slashes;
// this brings both to one form.
std::wstring WithBackslashes(std::wstring path)
{
    for (wchar_t &c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The CA has to be trusted before any engine makes a request to the test server.
        MAGA::SetTrustedCaFile(TestServer::Get().CaFile());
        // The engine's web folder follows APPDATA, so the cache lands inside the scratch folder.
        // TearDown deletes the variable again.
        SetEnvironmentVariableA("APPDATA", (dir / "appdata").c_str());  // the per-user web cache
    }
    void TearDown() override { SetEnvironmentVariableA("APPDATA", nullptr); }

    static std::string PackageUrl(const std::string &name) { return TestServer::Get().Url() + "/pkg/" + name; }

    // Runs a whole installation of package into the scratch folder's "Programs".
    std::vector<Status> Install(RecordingEngine &engine, const std::string &package)
    {
        // SetInfo returns 1 on success; on failure the captured log is printed to show why.
        EXPECT_EQ(1, engine.SetInfo(PackageUrl(package).c_str(), lmtest::Wide(programs))) << log.Text();
        // The text and the code end up as DisplayVersion and v_code in the uninstall entry.
        engine.SetVersion("8.0.9.1", 80009);
        EXPECT_EQ(1, engine.Start());
        // WaitForEnd blocks until the worker thread finishes. After that, Statuses holds the whole
        // run, in order.
        EXPECT_TRUE(engine.WaitForEnd());
        return engine.Statuses();
    }

    // Starts an installation of package into a scratch folder of its own.
    static bool StartInto(RecordingEngine &engine, const std::string &package, const lmtest::ScratchDir &programs)
    {
        // Start is called only when SetInfo succeeds, because the && stops at the first failure.
        return engine.SetInfo(PackageUrl(package).c_str(), lmtest::Wide(programs.Path())) == 1 && engine.Start() == 1;
    }

    std::string Installed(const std::string &relative) const { return installFolder + "/" + relative; }
    static std::string Source(const std::string &package, const std::string &relative)
    {
        // Each package's source files live under pkgsrc in the fixtures, so installed files can be
        // compared byte for byte.
        return lmtest::FixturePath("pkgsrc\\" + package + "\\" + relative);
    }

    // Members are initialised in declaration order: dir must stay above programs and
    // installFolder, because both are built from it.
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    const std::string programs = dir / "Programs";
    // The install folder is "Programs\\Lumora" with forward slashes, the form the engine itself
    // reports.
    const std::string installFolder = [this] {
        std::string folder = programs + "\\Lumora";
        MAGA::ToForwardSlash(folder);
        return folder;
    }();
};

TEST_F(EngineTest, FullInstallationPutsEverythingInPlaceAndRegistersTheClient)
{
    std::wstring webFolder;
    ASSERT_TRUE(LMCom::GetWebFolder(webFolder));
    // A stale file is placed in the web folder so the check further down can show that the whole
    // folder gets removed.
    lmtest::WriteFileBytes(MAGA::WideToMultiByte(webFolder, CP_ACP) + "\\cache.bin", "stale");

    RecordingEngine engine;
    std::vector<Status> statuses = Install(engine, "full");

    // others.zip appears twice because both the top-level copy and sub/others.zip are announced by
    // their bare file name.
    const wchar_t *names[] = {L"LMLanuch.exe", L"LMUninstall.exe", L"Lumora.exe", L"x.dll",
                              L"index.html",   L"others.zip",      L"others.zip"};
    std::vector<Status> expected = {{US_BEGIN, 0, L""}, {US_DOWN_FILELIST, 5, L""}};
    // Item i gets 5 + 75 * i / 7 in integer arithmetic, which gives 5, 15, 26, 37, 47, 58 and 69
    // for i from 0 to 6.
    for (int i = 0; i < 7; ++i)
        expected.push_back({US_DOWN_ITEM, 5 + 75 * i / 7, names[i]});
    expected.push_back({US_INSTALL, 90, L""});
    expected.push_back({US_COMPLETE, 100, L""});
    EXPECT_EQ(expected, statuses);

    for (const char *file : {"LMLanuch.exe", "LMUninstall.exe", "Lumora.exe", "bin/x.dll", "data/web/index.html",
                             "others.zip", "sub/others.zip"})
        EXPECT_EQ(ReadFileBytes(Source("full", file)), ReadFileBytes(Installed(file))) << file;
    // These two files exist only because the top-level others.zip was unpacked, and the archive
    // itself stays installed as well.
    EXPECT_EQ("unzipped a\r\n", ReadFileBytes(Installed("res/a.txt")));
    EXPECT_EQ("read me\r\n", ReadFileBytes(Installed("readme.txt")));
    EXPECT_FALSE(MAGA::IsFileExist(Installed("sub/nested.txt"))) << "only the top-level others.zip is unpacked";
    EXPECT_EQ(std::vector<std::string>(), StagingFoldersIn(installFolder));
    EXPECT_FALSE(MAGA::IsFileExist(webFolder));

    std::vector<RecordingEngine::Progress> progress = engine.ProgressReports();
    ASSERT_FALSE(progress.empty());
    // Progress reports name the downloaded cabinet, so ".cab" follows the name of the first list
    // entry.
    EXPECT_EQ(L"LMLanuch.exe.cab", progress.front().fileName);
    for (auto &p : progress)
        EXPECT_LE(p.now, p.total);

    // The uninstall entry, in the 32-bit view.
    const std::wstring folderW = MAGA::MultiByteToWide(installFolder, CP_ACP);
    const std::wstring backslashed = WithBackslashes(folderW);
    EXPECT_EQ(L"8.0.9.1", lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion"));
    DWORD number = 0;
    EXPECT_TRUE(lmtest::ReadRegDword(HKEY_LOCAL_MACHINE, kUninstallKey, L"v_code", &number));
    EXPECT_EQ(80009u, number);
    EXPECT_EQ(L"\"" + backslashed + L"\\LMUninstall.exe\"", lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString"));
    EXPECT_EQ(L"\"" + backslashed + L"\\LMUninstall.exe\"", lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallPath"));
    EXPECT_EQ(L"\"" + backslashed + L"\\LMLanuch.exe\"", lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayIcon"));
    EXPECT_EQ(L"\x5362\x6469\x62c9", lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName"));
    EXPECT_EQ(MAGA::MultiByteToWide(LMI_PUBLISHER, CP_ACP), lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher"));
    // InstallLocation keeps the forward slashes, unlike the quoted program paths above it.
    EXPECT_EQ(folderW, lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"));
    EXPECT_TRUE(lmtest::ReadRegDword(HKEY_LOCAL_MACHINE, kUninstallKey, L"EstimatedSize", &number));
    EXPECT_EQ(307200u, number);

    // Both URL schemes get the same entries: an empty "URL Protocol" value and an open command
    // that passes the link quoted as "%1".
    for (const wchar_t *scheme : {L"darividadav", L"lumora"}) {
        const std::wstring key = scheme;
        EXPECT_EQ(L"URL:" + key + L" Protocol", lmtest::ReadRegString(HKEY_CLASSES_ROOT, key, L""));
        EXPECT_EQ(L"", lmtest::ReadRegString(HKEY_CLASSES_ROOT, key, L"URL Protocol"));
        EXPECT_EQ(backslashed + L"\\LMLanuch.exe", lmtest::ReadRegString(HKEY_CLASSES_ROOT, key + L"\\DefaultIcon", L""));
        EXPECT_EQ(L"\"" + backslashed + L"\\LMLanuch.exe\" \"%1\"",
                  lmtest::ReadRegString(HKEY_CLASSES_ROOT, key + L"\\shell\\open\\command", L""));
    }

    // Shortcuts go into a menu folder under the common Programs folder and onto the common
    // desktop.
    const std::wstring menu = lmtest::CommonFolder(CSIDL_COMMON_PROGRAMS) + L"\\\x5362\x6469\x62c9";
    struct Link {
        std::wstring path, program;
    } links[] = {
        {lmtest::CommonFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\\x5362\x6469\x62c9.lnk", L"LMLanuch.exe"},
        {menu + L"\\\x5362\x6469\x62c9.lnk", L"LMLanuch.exe"},
        {menu + L"\\\x5378\x8f7d\x5362\x6469\x62c9.lnk", L"LMUninstall.exe"},
    };
    for (const Link &l : links) {
        lmtest::Shortcut shortcut = lmtest::ReadShortcut(l.path);
        ASSERT_TRUE(shortcut.exists) << MAGA::WideToMultiByte(l.path, CP_ACP);
        // The shell keeps the target as a parsed path, with backslashes.
        EXPECT_EQ(0, _wcsicmp((backslashed + L"\\" + l.program).c_str(), WithBackslashes(shortcut.target).c_str()))
            << MAGA::WideToMultiByte(shortcut.target, CP_ACP);
        // No slash conversion happens here, so the working folder must match the install folder
        // exactly as given, apart from case.
        EXPECT_EQ(0, _wcsicmp(folderW.c_str(), shortcut.workingFolder.c_str()))
            << MAGA::WideToMultiByte(shortcut.workingFolder, CP_ACP);
    }
}

// Object stores keep names in UTF-8: after a 404 for the code page 936 form of a name outside
// ASCII (乗: 81 5C), the UTF-8 form is asked for once, and the log says which form worked.
TEST_F(EngineTest, NameOutsideAsciiIsAskedForInUtf8AfterA404)
{
    // The server answers 404 for the code page 936 form of the name, so the engine has to retry
    // with UTF-8.
    ServerFaults faults(R"({"/pkg/chinese/%81%5C.txt.cab": {"status": 404}})");
    // Only requests made after this mark are examined, which shuts out those of earlier tests on
    // the shared server.
    const size_t mark = TestServer::Get().RequestCount();
    RecordingEngine engine;
    EXPECT_EQ(US_COMPLETE, Install(engine, "chinese").back().state) << log.Text();
    EXPECT_EQ("found\r\n", ReadFileBytes(lmtest::Wide(installFolder) + L"/\x4e57.txt"));
    std::vector<std::string> asked;
    for (const Json::Value &request : TestServer::Get().RequestsSince(mark))
        if (request["path"].asString().find(".txt.cab") != std::string::npos)
            asked.push_back(request["path"].asString() + " " + std::to_string(request["status"].asInt()));
    // Exactly two requests must appear: a third would mean a further, unexpected request for the
    // cabinet.
    EXPECT_EQ((std::vector<std::string>{"/pkg/chinese/%81%5C.txt.cab 404", "/pkg/chinese/%E4%B9%97.txt.cab 200"}),
              asked);
    EXPECT_TRUE(log.Contains("found under its UTF-8 name : " + PackageUrl("chinese") + "/%E4%B9%97.txt.cab"));
}

TEST_F(EngineTest, ItemPercentagesFollowThePositionInTheList)
{
    RecordingEngine engine;
    std::vector<Status> statuses = Install(engine, "four");
    std::vector<int> percents;
    for (const Status &s : statuses)
        if (s.state == US_DOWN_ITEM)
            percents.push_back(s.percent);
    // With four items the formula 5 + 75 * i / 4 gives 5, 23, 42 and 61.
    EXPECT_EQ((std::vector<int>{5, 23, 42, 61}), percents);
    EXPECT_EQ(US_COMPLETE, statuses.back().state);
}

TEST_F(EngineTest, EmptyVersionTakesTheDefaultTextAndLeavesTheCode)
{
    // A code is written beforehand, so the test can show that a version code of 0 leaves it
    // untouched.
    MAGA::SetRegDword(kUninstallKey, L"v_code", 12345);
    RecordingEngine engine;
    ASSERT_EQ(1, engine.SetInfo(PackageUrl("four").c_str(), lmtest::Wide(programs)));
    // An empty version text makes the engine fall back to a default text.
    engine.SetVersion("", 0);
    ASSERT_EQ(1, engine.Start());
    ASSERT_TRUE(engine.WaitForEnd());
    EXPECT_EQ(US_COMPLETE, engine.Statuses().back().state);
    EXPECT_EQ(L"8.0.3.2505141", lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion"));
    DWORD code = 0;
    EXPECT_TRUE(lmtest::ReadRegDword(HKEY_LOCAL_MACHINE, kUninstallKey, L"v_code", &code));
    EXPECT_EQ(12345u, code) << "version code 0 leaves the value alone";
}

TEST_F(EngineTest, ListWithoutAUsableEntryIsRefusedAndNothingWritten)
{
    struct Case {
        const char *package, *logged;
    } cases[] = {
        {"empty", "[CCabFileList::ParseFileList] SpliteStrByStr failed"},
        {"nothing-valid", "[CCabFileList::ParseFileList] bad line : a.dll,1"},
    };
    for (const Case &c : cases) {
        // The value is reset in every iteration, so the check at the end shows that the failed run
        // wrote nothing to the registry.
        MAGA::SetRegStringW(kUninstallKey, L"DisplayVersion", L"before");
        RecordingEngine engine;
        std::vector<Status> statuses = Install(engine, c.package);
        EXPECT_EQ((std::vector<int>{US_BEGIN, US_DOWN_FILELIST, US_PARSE_FILELIST_FAILED}), StatesOf(statuses));
        EXPECT_TRUE(log.Contains(c.logged)) << c.package;
        // Snapshot() without arguments is the empty map. Staging folders are not in any snapshot,
        // so they are checked elsewhere.
        EXPECT_EQ(Snapshot(), Snapshot(installFolder)) << "the install folder stays empty";
        EXPECT_EQ(L"before", lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion"));
    }
}

TEST_F(EngineTest, UnsafeNameInTheListStopsBeforeAnyDownload)
{
    const size_t mark = TestServer::Get().RequestCount();
    RecordingEngine engine;
    std::vector<Status> statuses = Install(engine, "unsafe");
    EXPECT_EQ((std::vector<int>{US_BEGIN, US_DOWN_FILELIST, US_PARSE_FILELIST_FAILED}), StatesOf(statuses));
    // A refused list still finishes its status run at 100 percent.
    EXPECT_EQ(100, statuses.back().percent);
    EXPECT_TRUE(log.Contains("[CCabFileList::ParseFileList] unsafe name : ../evil.txt"));
    for (const Json::Value &request : TestServer::Get().RequestsSince(mark))
        EXPECT_EQ("/pkg/unsafe/filelist.lst", request["path"].asString());
    // "../evil.txt" resolved against the install folder would land in Programs itself, so nothing
    // may appear there.
    EXPECT_FALSE(MAGA::IsFileExist(dir / "Programs\\evil.txt"));
    // Valid entries are not installed either: the whole list is refused.
    EXPECT_FALSE(MAGA::IsFileExist(Installed("good.txt")));
    EXPECT_EQ(std::vector<std::string>(), StagingFoldersIn(installFolder));
}

TEST_F(EngineTest, MissingFileListIsADownloadFailure)
{
    RecordingEngine engine;
    std::vector<Status> statuses = Install(engine, "no-such-package");
    // The failed status names the file list as the file that could not be downloaded.
    EXPECT_EQ((std::vector<Status>{{US_BEGIN, 0, L""}, {US_DOWN_FILELIST, 5, L""}, {US_DOWN_FAILED, 100, L"filelist.lst"}}),
              statuses);
    EXPECT_TRUE(log.Contains("[LMUpgrade::_DownFilelistAndParse] down file failed : 0, 404 ("));
}

// Three attempts per item: a transfer that fails, or a file that does not match the list once
// unpacked, uses one up and the item is fetched again; a cabinet that will not unpack is tried
// three times as it is. Nothing is moved before every item is in.
TEST_F(EngineTest, FailedItemIsTriedThreeTimesAndNothingIsMoved)
{
    struct Case {
        const char *package;
        const wchar_t *item;
        const char *failure;
        size_t downloads;
    } cases[] = {
        {"missing-item", L"b.txt", "[LMUpgrade::_DownItemAndDecompress] down file failed : 0, 404 (", 3},
        {"bad-cabinet", L"b.txt", "[LMUpgrade::_DownItemAndDecompress] decompress file failed : ", 1},
        {"wrong-size", L"a.txt", "[LMUpgrade::_DownItemAndDecompress] size mismatch : a.txt , 12 instead of 13", 3},
        {"wrong-sha", L"a.txt", "[LMUpgrade::_DownItemAndDecompress] sha256 mismatch : a.txt", 3},
    };
    for (const Case &c : cases) {
        // A capture started for each case keeps the count of failure lines from including those of
        // earlier cases.
        lmtest::LogCapture own;
        const size_t mark = TestServer::Get().RequestCount();
        RecordingEngine engine;
        std::vector<Status> statuses = Install(engine, c.package);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ((Status{US_DOWN_FAILED, 100, c.item}), statuses.back()) << c.package;
        // Three log lines per case stand for three attempts.
        EXPECT_EQ(3u, CountOf(own.Text(), c.failure)) << c.package;
        const std::string cabinet = MAGA::WideToMultiByte(c.item, CP_ACP) + ".cab";
        size_t downloads = 0;
        for (const Json::Value &request : TestServer::Get().RequestsSince(mark))
            downloads += request["method"].asString() == "GET" && request["path"].asString().find(cabinet) != std::string::npos;
        EXPECT_EQ(c.downloads, downloads) << c.package;
        // a.txt is missing even in the cases where it was downloaded without trouble, because
        // nothing is moved until every item is in.
        EXPECT_FALSE(MAGA::IsFileExist(Installed("a.txt"))) << c.package;
        EXPECT_EQ(std::vector<std::string>(), StagingFoldersIn(installFolder));
    }
}

TEST_F(EngineTest, PackageWithoutChecksumsIsCheckedBySizeAlone)
{
    lmtest::LogCapture own;
    RecordingEngine older;  // a package from before checksums: sizes alone
    EXPECT_EQ(US_COMPLETE, Install(older, "no-sums").back().state);
    EXPECT_EQ("checked by size\r\n", ReadFileBytes(Installed("a.txt")));
    EXPECT_TRUE(own.Contains("no filelist.sha256, files are checked by size only"));
}

// Over an installed version, every way the moves can end early leaves that version as it was,
// byte for byte, and nothing of the new one.
TEST_F(EngineTest, FailedOrCancelledMovesPutThePreviousVersionBack)
{
    {
        RecordingEngine first;
        ASSERT_EQ(US_COMPLETE, Install(first, "many").back().state);
    }
    const std::map<std::string, std::string> previous = Snapshot(installFolder);
    // The "many" package installs m00.txt to m39.txt and no folders, which makes 40 entries.
    ASSERT_EQ(40u, previous.size());

    {
        // A file of the previous version held open by another program, half-way through the list.
        HANDLE held = CreateFileA(Installed("m20.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        RecordingEngine blocked;
        EXPECT_EQ(US_INSTALL_FAILED, Install(blocked, "many-next").back().state);
        // The handle is closed before the snapshot so reading m20.txt is not blocked.
        CloseHandle(held);
        EXPECT_EQ(previous, Snapshot(installFolder));
        EXPECT_TRUE(log.Contains("[LMUpgrade::_CopyUpgrade] MoveFileA failed : "));
        EXPECT_TRUE(log.Contains("[LMUpgrade::_CopyUpgrade] rolled back"));
    }
    {
        // A cancel once the first new file is in place.
        RecordingEngine cancelled;
        std::thread canceller;
        // When the install status arrives, a second thread waits up to about 30 seconds for
        // m00.txt to hold the new content, then asks for a cancel.
        cancelled.onStatus = [&](int state) {
            if (state == US_INSTALL)
                canceller = std::thread([&] {
                    for (int i = 0; i < 30000 && !Holds(Installed("m00.txt"), "v2 0\r\n"); ++i)
                        Sleep(1);
                    // The worker reads m_cancel at the same time, so the flag is set with an
                    // atomic exchange.
                    InterlockedExchange(&cancelled.m_cancel, 1);
                });
        };
        EXPECT_EQ(US_CANCELED, Install(cancelled, "many-next").back().state);
        // The thread must be joined before it goes out of scope, because destroying a std::thread
        // that can still be joined ends the program.
        canceller.join();
        EXPECT_EQ(previous, Snapshot(installFolder));
    }
    {
        // An archive that cannot be unpacked is found before anything is moved.
        RecordingEngine badZip;
        EXPECT_EQ(US_INSTALL_FAILED, Install(badZip, "bad-zip").back().state);
        EXPECT_EQ(previous, Snapshot(installFolder));
        EXPECT_TRUE(log.Contains("[LMUpgrade::_CopyUpgrade] unzip failed : "));
    }
    EXPECT_EQ(std::vector<std::string>(), StagingFoldersIn(installFolder));
}

LMTEST_CHILD_ROLE(install_package)
{
    const size_t split = argument.find('|');
    MAGA::SetTrustedCaFile(TestServer::Get().CaFile());
    RecordingEngine engine;
    LMTEST_CHILD_CHECK(engine.SetInfo(argument.substr(0, split).c_str(), lmtest::Wide(argument.substr(split + 1))) == 1);
    LMTEST_CHILD_CHECK(engine.Start() == 1);
    // The result is not checked, because the parent usually kills this process before the end.
    engine.WaitForEnd();
    return 0;
}

// An installer that dies while moving files (TerminateProcess here; a crash or a power cut on
// a school PC): the next start puts the previous version back, and then installs.
TEST_F(EngineTest, InstallerKilledWhileMovingIsRolledBackAtTheNextStart)
{
    {
        RecordingEngine first;
        ASSERT_EQ(US_COMPLETE, Install(first, "many").back().state);
    }
    const std::map<std::string, std::string> previous = Snapshot(installFolder);
    lmtest::ChildProcess child("install_package", PackageUrl("many-next") + "|" + programs);
    bool killed = false;
    // Polls about once a millisecond, up to 60000 times, until the new m00.txt is in place. It
    // then kills the child with exit code 99.
    for (int i = 0; i < 60000 && !killed; ++i) {
        if (Holds(Installed("m00.txt"), "v2 0\r\n"))
            killed = TerminateProcess(child.Handle(), 99) != FALSE;
        else
            Sleep(1);
    }
    ASSERT_TRUE(killed);
    child.Wait();
    // A differing tree proves the kill came in the middle of the moves, not before or after them.
    ASSERT_NE(previous, Snapshot(installFolder)) << "killed half-way through the moves";

    // Constructing the engine alone puts the previous version back, which is why the next check
    // runs before Install.
    RecordingEngine next;  // the next start
    EXPECT_EQ(previous, Snapshot(installFolder)) << log.Text();
    EXPECT_TRUE(log.Contains("[LMUpgrade::_Init] an interrupted installation was rolled back : "));
    EXPECT_EQ(std::vector<std::string>(), StagingFoldersIn(installFolder));
    EXPECT_EQ(US_COMPLETE, Install(next, "many-next").back().state);
    // Once the rollback is done, the same package installs in full, including the file only the
    // new version has.
    EXPECT_EQ("only in v2\r\n", ReadFileBytes(Installed("added/new.txt")));
    EXPECT_EQ("v2 39\r\n", ReadFileBytes(Installed("m39.txt")));
}

// A process started from path (any extension) that runs until the returned event is set.
HANDLE StartProgramFrom(const std::string &path, HANDLE *release)
{
    char self[MAX_PATH];
    // The test executable is copied to path and run from there, so path is the file the running
    // process was started from.
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (!CopyFileA(self, path.c_str(), FALSE))
        return nullptr;
    // The process id and a counter make each event name unique, across calls in this process and
    // across test processes running side by side.
    static int count = 0;
    const std::string eventName = "lmtest_program_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++count);
    *release = lmtest::NamedEvent(eventName);
    // The copy starts in its wait_for_event role and keeps running until the named event is set.
    std::string command = "\"" + path + "\" --lmtest-child=wait_for_event " + eventName;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION program = {};
    if (!CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &program))
        return nullptr;
    // The thread handle is not needed. The caller owns the process handle and the release event
    // and must close both.
    CloseHandle(program.hThread);
    return program.hProcess;
}

TEST_F(EngineTest, FileOfARunningProgramIsMovedAsideAndReplaced)
{
    MAGA::CreateDirTree(Installed("bin"));
    HANDLE release = nullptr;
    HANDLE program = StartProgramFrom(Installed("bin/x.dll"), &release);  // not a client name: not ended
    ASSERT_NE(nullptr, program);
    // This gives the started program time to come up while running from x.dll.
    Sleep(300);

    RecordingEngine engine;
    std::vector<Status> statuses = Install(engine, "full");
    EXPECT_EQ(US_COMPLETE, statuses.back().state);
    EXPECT_EQ(ReadFileBytes(Source("full", "bin/x.dll")), ReadFileBytes(Installed("bin/x.dll")));
    // The program is still running from the file that was moved aside, while the new bytes sit at
    // the original path.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(program, 0)) << "the program kept running from the moved file";

    // Setting the event lets the program end, and the wait gives it up to 10 seconds before the
    // handles are closed.
    SetEvent(release);
    WaitForSingleObject(program, 10000);
    CloseHandle(program);
    CloseHandle(release);
}

TEST_F(EngineTest, CancelAfterDownloadsMovesNothingAndSkipsTheEnd)
{
    // This value shows whether the steps after the moves ran: it must still read "before" at the
    // end.
    MAGA::SetRegStringW(kUninstallKey, L"DisplayVersion", L"before");
    RecordingEngine engine;
    engine.onStatus = [&engine](int state) {
        // The cancel is set as soon as the install stage is announced, that is, after every
        // download and before any move.
        if (state == US_INSTALL)
            InterlockedExchange(&engine.m_cancel, 1);
    };
    std::vector<Status> statuses = Install(engine, "four");
    // The next-to-last status is the install stage and the last is the cancel, so no failure or
    // completion came in between.
    EXPECT_EQ(US_INSTALL, statuses[statuses.size() - 2].state);
    EXPECT_EQ((Status{US_CANCELED, 100, L""}), statuses.back());
    EXPECT_FALSE(MAGA::IsFileExist(Installed("f0.txt")));
    EXPECT_EQ(L"before", lmtest::ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion"));
}

TEST_F(EngineTest, RunningClientIsEndedAndItsProgramReplaced)
{
    MAGA::CreateDirTree(installFolder);
    MAGA::CreateDirTree(dir / "Elsewhere");
    HANDLE neverSet = nullptr, alsoNeverSet = nullptr;
    HANDLE client = StartProgramFrom(Installed("Lumora.exe"), &neverSet);
    // A program with the client's name outside the install folder must be left running.
    HANDLE sameName = StartProgramFrom(dir / "Elsewhere\\Lumora.exe", &alsoNeverSet);  // not this installation's
    ASSERT_NE(nullptr, client);
    ASSERT_NE(nullptr, sameName);

    RecordingEngine engine;
    std::vector<Status> statuses = Install(engine, "full");
    EXPECT_EQ(US_COMPLETE, statuses.back().state);
    // The client was already gone when the install completed.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(client, 0)) << "ended before its files were moved";
    DWORD code = 0;
    GetExitCodeProcess(client, &code);
    EXPECT_EQ(1067u, code);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(sameName, 0)) << "a program elsewhere keeps running";
    EXPECT_EQ(ReadFileBytes(Source("full", "Lumora.exe")), ReadFileBytes(Installed("Lumora.exe")));
    EXPECT_TRUE(log.Contains("[LMUpgrade::_Run] ended client program : "));
    // Only the outside program needs releasing. The client was ended by the engine, so neverSet is
    // never set.
    SetEvent(alsoNeverSet);
    WaitForSingleObject(sameName, 10000);
    for (HANDLE handle : {client, sameName, neverSet, alsoNeverSet})
        CloseHandle(handle);
}

TEST_F(EngineTest, StopDuringATransferCancelsWithoutAFailure)
{
    // 100 ms of delay on big.bin.cab keeps that transfer running long enough to be stopped in the
    // middle.
    ServerFaults faults(R"({"/pkg/slow/big.bin.cab": {"slow_ms": 100}})");
    RecordingEngine engine;
    ASSERT_EQ(1, engine.SetInfo(PackageUrl("slow").c_str(), lmtest::Wide(programs)));
    ASSERT_EQ(1, engine.Start());
    ASSERT_TRUE(WaitForTransferOf(engine, "big.bin.cab"));
    engine.Stop();
    ASSERT_TRUE(engine.WaitForEnd());

    std::vector<int> states = StatesOf(engine.Statuses());
    ASSERT_GE(states.size(), 2u);
    // Stop gives a stopped status followed by a cancel, with no download failure among the states.
    EXPECT_EQ(US_STOPPED, states[states.size() - 2]);
    EXPECT_EQ(US_CANCELED, states.back());
    EXPECT_EQ(states.end(), std::find(states.begin(), states.end(), US_DOWN_FAILED));
    EXPECT_EQ(0u, CountOf(log.Text(), "down file failed"));
    EXPECT_TRUE(log.Contains("cancelled, 1 transfers ended unfinished"));
    EXPECT_FALSE(MAGA::IsFileExist(Installed("a.txt")));
    EXPECT_EQ(std::vector<std::string>(), StagingFoldersIn(installFolder));
}

TEST_F(EngineTest, PausedWorkerMakesNoProgressUntilResumed)
{
    // A shorter delay is enough here, because the transfer only needs to outlast the pause and the
    // 1.5-second check.
    ServerFaults faults(R"({"/pkg/slow/big.bin.cab": {"slow_ms": 15}})");
    RecordingEngine engine;
    ASSERT_EQ(1, engine.SetInfo(PackageUrl("slow").c_str(), lmtest::Wide(programs)));
    ASSERT_EQ(1, engine.Start());
    ASSERT_TRUE(WaitForTransferOf(engine, "big.bin.cab"));
    engine.Suspend();
    // Counts are taken only after the worker has had time to reach a checkpoint. Any report during
    // the next 1.5 seconds would show it still working.
    Sleep(300);  // the worker reaches its next checkpoint
    const size_t reports = engine.ProgressReports().size(), statuses = engine.Statuses().size();
    Sleep(1500);
    EXPECT_EQ(reports, engine.ProgressReports().size());
    EXPECT_EQ(statuses, engine.Statuses().size());
    // After Resume, the run completes and big.bin matches its source byte for byte.
    engine.Resume();
    ASSERT_TRUE(engine.WaitForEnd());
    EXPECT_EQ(US_COMPLETE, engine.Statuses().back().state);
    EXPECT_EQ(ReadFileBytes(Source("slow", "big.bin")), ReadFileBytes(Installed("big.bin")));
}

// The value of a request header as lmserve logged it, or "" when it was not sent.
std::string HeaderOf(const Json::Value &request, const std::string &name)
{
    // Each logged header is a [name, value] pair. Header names are compared without regard to
    // case, as HTTP header names are.
    for (const Json::Value &header : request["headers"])
        if (_stricmp(header[0].asCString(), name.c_str()) == 0)
            return header[1].asString();
    return std::string();
}

// The most answers for paths starting with prefix that were on their way at the same moment.
size_t MostAtOnce(const std::vector<Json::Value> &transfers, const std::string &prefix)
{
    // Each answer becomes a start edge and an end edge on the time line.
    std::vector<std::pair<double, int>> edges;  // +1 where an answer began, -1 where one ended
    for (const Json::Value &t : transfers)
        if (t["path"].asString().compare(0, prefix.size(), prefix) == 0) {
            edges.emplace_back(t["began"].asDouble(), 1);
            edges.emplace_back(t["ended"].asDouble(), -1);
        }
    // At equal times a -1 edge sorts before a +1 edge, so an answer that ends exactly when another
    // begins does not count as overlapping.
    std::sort(edges.begin(), edges.end());
    int now = 0, most = 0;
    for (const auto &edge : edges)
        most = std::max(most, now += edge.second);
    return static_cast<size_t>(most);
}

// The files of the "many" package: m00.txt ... m39.txt.
std::string ManyName(int i)
{
    char name[16];
    // "m%02d.txt" always fits in 16 bytes: i = 7 gives "m07.txt".
    snprintf(name, sizeof name, "m%02d.txt", i);
    return name;
}

TEST_F(EngineTest, SixTransfersRunAtOnceAndEntriesAreAnnouncedInListOrder)
{
    // Every answer waits a little before its first byte, as over a long link.
    Json::Value slowStart;
    for (int i = 0; i < 40; ++i)
        slowStart["/pkg/many/" + ManyName(i) + ".cab"]["stall_ms"] = 300;
    ServerFaults faults(Json::FastWriter().write(slowStart));
    // Transfers() keeps every transfer since the server started, so the ones from before this test
    // are removed below.
    const size_t transfersBefore = TestServer::Get().Transfers().size();
    RecordingEngine engine;
    std::vector<Status> statuses = Install(engine, "many");
    ASSERT_EQ(US_COMPLETE, statuses.back().state) << log.Text();

    std::vector<Json::Value> transfers = TestServer::Get().Transfers();
    transfers.erase(transfers.begin(), transfers.begin() + transfersBefore);
    // Exactly 6 shows both that at most six transfers run together and that six are actually
    // reached.
    EXPECT_EQ(6u, MostAtOnce(transfers, "/pkg/many/m"));
    std::vector<std::wstring> announced;
    for (const Status &status : statuses)
        if (status.state == US_DOWN_ITEM)
            announced.push_back(status.text);
    ASSERT_EQ(40u, announced.size());
    for (int i = 0; i < 40; ++i) {
        // Downloads run side by side, yet the items are announced in list order.
        EXPECT_EQ(lmtest::Wide(ManyName(i)), announced[i]);
        EXPECT_EQ(ReadFileBytes(Source("many", ManyName(i))), ReadFileBytes(Installed(ManyName(i))));
    }
}

TEST_F(EngineTest, CutTransferGoesOnWhereItStoppedWhenTheServerTakesRanges)
{
    struct Case {
        const char *faults;
        bool resumed;
    } cases[] = {
        {R"({"/pkg/slow/big.bin.cab": {"cut": true, "times": 1}})", true},
        {R"({"/pkg/slow/big.bin.cab": {"cut": true, "times": 1, "no_ranges": true}})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        // Each case gets its own scratch folder, so the second case does not find the first one's
        // files.
        lmtest::ScratchDir programs;
        ServerFaults faults(c.faults);
        const size_t mark = TestServer::Get().RequestCount();
        RecordingEngine engine;
        ASSERT_TRUE(StartInto(engine, "slow", programs));
        ASSERT_TRUE(engine.WaitForEnd());
        ASSERT_EQ(US_COMPLETE, engine.Statuses().back().state) << log.Text();
        EXPECT_EQ(ReadFileBytes(Source("slow", "big.bin")), ReadFileBytes(programs / "Lumora\\big.bin"));

        std::vector<Json::Value> asked;
        for (const Json::Value &request : TestServer::Get().RequestsSince(mark))
            if (request["path"].asString() == "/pkg/slow/big.bin.cab")
                asked.push_back(request);
        // Exactly two requests: the cut one and the single retry.
        ASSERT_EQ(2u, asked.size());
        EXPECT_EQ("", HeaderOf(asked[0], "Range"));
        if (c.resumed) {
            const std::string range = HeaderOf(asked[1], "Range");
            EXPECT_EQ(0u, range.find("bytes=")) << range;
            // The number after the six characters of "bytes=" is the resume offset and must be
            // above 0.
            EXPECT_GT(atoll(range.c_str() + 6), 0) << range;
            EXPECT_EQ('"', HeaderOf(asked[1], "If-Range")[0]) << "the strong ETag of the first answer";
            EXPECT_EQ(206, asked[1]["status"].asInt());
        } else {
            EXPECT_EQ("", HeaderOf(asked[1], "Range"));
            EXPECT_EQ(200, asked[1]["status"].asInt());
        }
    }
}

TEST_F(EngineTest, StopEndsATransferWithinASecondBeforeItsFirstByteOrWithoutALength)
{
    struct Case {
        const char *path;   // the transfer the server holds up
        const char *fault;  // how
    } cases[] = {
        {"/pkg/slow/big.bin.cab", R"({"stall_ms": 60000})"},                  // no headers at all
        {"/pkg/slow/big.bin.cab", R"({"no_length": true, "slow_ms": 200})"},  // a trickle of unknown size
        {"/pkg/slow/filelist.lst", R"({"stall_ms": 60000})"},                 // the index files
        {"/pkg/slow/filelist.sha256", R"({"stall_ms": 60000})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.fault);
        lmtest::ScratchDir programs;
        // Builds the fault document, for example {"/pkg/slow/big.bin.cab": {"stall_ms": 60000}}.
        ServerFaults faults(std::string("{\"") + c.path + "\": " + c.fault + "}");
        const size_t mark = TestServer::Get().RequestCount();
        RecordingEngine engine;
        ASSERT_TRUE(StartInto(engine, "slow", programs));
        bool asked = false;
        // Waits up to 200 polls of 50 ms for the held-up request to reach the server. The Sleep
        // sits in the loop's step expression.
        for (int i = 0; i < 200 && !asked; ++i, Sleep(50))
            for (const Json::Value &request : TestServer::Get().RequestsSince(mark))
                asked = asked || request["path"].asString() == c.path;
        ASSERT_TRUE(asked);
        Sleep(300);  // well into the silence or the trickle
        const ULONGLONG stopped = GetTickCount64();
        engine.Stop();
        ASSERT_TRUE(engine.WaitForEnd());
        // Stop has to take effect within a second, even though the server would keep silent for
        // 60.
        EXPECT_LT(GetTickCount64() - stopped, 1000u);
        EXPECT_EQ(US_CANCELED, engine.Statuses().back().state);
        EXPECT_FALSE(MAGA::IsFileExist(programs / "Lumora\\big.bin"));
    }
}

TEST_F(EngineTest, InstallFolderRules)
{
    struct Case {
        std::string given, folder;
    } cases[] = {
        {dir / "Apps\\lumora", "Apps/lumora"},
        {dir / "Apps\\Lumora2", "Apps/Lumora2/Lumora"},
        {dir / "Apps\\", "Apps//Lumora"},
        {dir / "Apps/LUMORA", "Apps/LUMORA"},
    };
    std::string base = dir.Path();
    MAGA::ToForwardSlash(base);
    for (const Case &c : cases) {
        RecordingEngine engine;
        ASSERT_EQ(1, engine.SetInfo("https://x/pkg", lmtest::Wide(c.given))) << c.given;
        EXPECT_EQ(base + "/" + c.folder, Ansi(engine.GetInstallFolder()));
        const std::vector<std::string> staging = StagingFoldersIn(Ansi(engine.GetInstallFolder()));
        // SetInfo already creates the install folder and exactly one staging folder inside it.
        ASSERT_EQ(1u, staging.size());
        EXPECT_EQ(Ansi(engine.GetInstallFolder()) + "/" + staging[0], Ansi(engine.GetStagingFolder()));
    }

    EXPECT_EQ(0, RecordingEngine().SetInfo("", lmtest::Wide(programs)));
    EXPECT_EQ(0, RecordingEngine().SetInfo("https://x/pkg", L""));
    // Both calls with an empty argument return 0 and log the same message. In the second call the
    // URL part is empty.
    EXPECT_TRUE(log.Contains("[LMUpgrade::SetInfo] url or installpath is empty : , "));
    lmtest::WriteFileBytes(dir / "file", "x");
    // A folder cannot be created below an ordinary file, so SetInfo fails.
    EXPECT_EQ(0, RecordingEngine().SetInfo("https://x/pkg", lmtest::Wide((dir / "file\\under"))));
    EXPECT_TRUE(log.Contains("[LMUpgrade::_CheckInstallFolder] create install folder failed : "));
}

TEST_F(EngineTest, EachRunStagesInAFreshFolderNobodyCouldGuess)
{
    // What interrupted runs left, an older installer's ".tmp" among them, goes first.
    for (const char *left : {".tmp\\left-over.cab", ".tmp-0123456789ABCDEF0123456789ABCDEF\\bin\\x.dll"}) {
        MAGA::CreateDirTree(MAGA::GetParentFolder(installFolder + "/" + left));
        lmtest::WriteFileBytes(installFolder + "/" + left, "from an interrupted run");
    }
    // The read-only attribute means removing the leftovers has to cope with a read-only file.
    SetFileAttributesA((installFolder + "/.tmp/left-over.cab").c_str(), FILE_ATTRIBUTE_READONLY);

    std::vector<std::string> seen;
    for (int run = 0; run < 2; ++run) {
        RecordingEngine engine;
        // The staging folder is recorded when each run begins.
        engine.onStatus = [&](int state) {
            if (state == US_BEGIN)
                seen.push_back(Ansi(engine.GetStagingFolder()));
        };
        EXPECT_EQ(US_COMPLETE, Install(engine, "four").back().state);
    }
    ASSERT_EQ(2u, seen.size());
    for (const std::string &staging : seen) {
        const std::string name = staging.substr(installFolder.size() + 1);
        EXPECT_EQ(0u, name.find(".tmp-")) << name;
        // After the 5-character ".tmp-" prefix, only uppercase hex digits may follow.
        EXPECT_EQ(std::string::npos, name.find_first_not_of("0123456789ABCDEF", 5)) << name;
        // 5 prefix characters plus 32 hex digits make 37.
        EXPECT_EQ(5u + 32u, name.size()) << "128 random bits";
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(std::vector<std::string>(), StagingFoldersIn(installFolder));
}

TEST_F(EngineTest, FoldersTheInstallerMakesAreClosedToOthers)
{
    RecordingEngine engine;
    // Neither New nor New\\Parent exists yet, so SetInfo has to create both.
    ASSERT_EQ(1, engine.SetInfo(PackageUrl("four").c_str(), lmtest::Wide((dir / "New\\Parent"))));
    // Read back as Wine keeps it: a default folder here lets everyone read; these let nobody
    // but the system and administrators in (on Windows, Users may also read and run).
    for (const std::string &folder :
         {dir / "New", dir / "New\\Parent", Ansi(engine.GetInstallFolder()), Ansi(engine.GetStagingFolder())})
        EXPECT_EQ(0u, EveryoneRights(folder)) << folder;
}

TEST_F(EngineTest, FolderOpenToOthersIsTakenOverBeforeAnythingIsWritten)
{
    MAGA::CreateDirTree(Installed("bin"));
    lmtest::WriteFileBytes(Installed("bin/old.dll"), "planted before");
    // The install folder, its bin folder and a planted file are opened to Everyone before the
    // engine runs.
    for (const std::string &path : {installFolder, Installed("bin"), Installed("bin/old.dll")})
        ASSERT_TRUE(GrantEveryoneFullControl(path)) << path;

    RecordingEngine engine;
    EXPECT_EQ(US_COMPLETE, Install(engine, "four").back().state);
    for (const std::string &path : {installFolder, Installed("bin"), Installed("bin/old.dll"), Installed("f0.txt")})
        EXPECT_EQ(0u, EveryoneRights(path) & kAnyWrite) << path;
    EXPECT_TRUE(log.Contains("[LMUpgrade::_CheckInstallFolder] install folder was open to others ("));
    EXPECT_TRUE(log.Contains("now only administrators may change it : " + installFolder + " , 2 items reset"));
}

TEST_F(EngineTest, WorkerStartsOnceAndNeedsAUrl)
{
    RecordingEngine engine;
    ASSERT_EQ(1, engine.IsInitOk());
    EXPECT_EQ(1, engine.Start());
    HANDLE first = engine.GetThread();
    // A second Start returns 1 without starting a second thread: the handle stays the same.
    EXPECT_EQ(1, engine.Start());
    EXPECT_EQ(first, engine.GetThread());
    ASSERT_TRUE(engine.WaitForEnd());
    // Without SetInfo, the run produces only the empty-URL status at 100 percent.
    EXPECT_EQ((std::vector<Status>{{US_URL_EMPTY, 100, L""}}), engine.Statuses());
}

LMTEST_CHILD_ROLE(hold_upgrade_mutex)
{
    LMUpgrade engine;
    LMTEST_CHILD_CHECK(engine.IsInitOk());
    SetEvent(lmtest::NamedEvent(argument + "_held"));
    LMTEST_CHILD_CHECK(WaitForSingleObject(lmtest::NamedEvent(argument), 60000) == WAIT_OBJECT_0);
    return 0;
}

TEST_F(EngineTest, SecondEngineOnTheMachineCannotStart)
{
    // The process id keeps the event names apart when several test processes run side by side.
    const std::string release = "lmtest_upgrade_" + std::to_string(GetCurrentProcessId());
    HANDLE releaseEvent = lmtest::NamedEvent(release), held = lmtest::NamedEvent(release + "_held");
    lmtest::ChildProcess other("hold_upgrade_mutex", release);
    // Waits until the other process actually holds its engine before this one is created.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 20000));
    {
        RecordingEngine engine;
        // While the other engine lives, initialisation fails and every later call returns 0
        // without starting a thread. 183 is ERROR_ALREADY_EXISTS.
        EXPECT_EQ(0, engine.IsInitOk());
        EXPECT_EQ(0, engine.SetInfo(PackageUrl("four").c_str(), lmtest::Wide(programs)));
        EXPECT_EQ(0, engine.Start());
        EXPECT_EQ(nullptr, engine.GetThread());
        EXPECT_TRUE(log.Contains("[LMUpgrade::_Init] mutex already exist : 183"));
    }
    SetEvent(releaseEvent);
    // Once released, the child ends with exit code 0, and only then can a new engine initialise.
    EXPECT_EQ(0, other.Wait());
    RecordingEngine after;
    EXPECT_EQ(1, after.IsInitOk());
    CloseHandle(releaseEvent);
    CloseHandle(held);
}

}  // namespace
