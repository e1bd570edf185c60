/*
 * Checks the LMCom helpers against the real machine: the per-user data folders taken from the
 * APPDATA variable, the URL protocol keys written under HKEY_CLASSES_ROOT, and the shared desktop
 * and start-menu shortcuts. The fixture snapshots APPDATA when it is built and puts it back in
 * TearDown, so a test may point the variable at a scratch folder or remove it. The shortcut test
 * calls CreateShortcuts several times on one install folder. It adds and deletes program files
 * between calls to show that each call rewrites or removes links according to what is on disk.
 */
#include "src/base/lmcom.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include "pblib/common/cfileutil.h"
#include "pblib/common/cstrutil.h"
#include "tests/src/base/enginetestsupport.h"
#include "tests/support/testsupport.h"

namespace {

// Converts with the active ANSI code page, so the scratch paths used here must be representable in
// it.
std::wstring Wide(const std::string &text) { return MAGA::MultiByteToWide(text, CP_ACP); }

class LMComTest : public testing::Test {
protected:
    // An empty snapshot stands for an unset variable, and passing nullptr deletes APPDATA rather
    // than setting it to an empty string, so the original state is restored either way.
    void TearDown() override { SetEnvironmentVariableW(L"APPDATA", savedAppData.empty() ? nullptr : savedAppData.c_str()); }
    // An immediately invoked lambda captures the value when the fixture is constructed, before any
    // test body changes it; a missing variable leaves the zeroed buffer empty.
    std::wstring savedAppData = [] {
        wchar_t value[MAX_PATH] = {};
        GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH);
        return std::wstring(value);
    }();
    lmtest::ScratchDir dir;
};

TEST_F(LMComTest, AppDataFolderFollowsAppDataAndIsCreated)
{
    const std::wstring appData = Wide(dir / "Roaming");
    SetEnvironmentVariableW(L"APPDATA", appData.c_str());
    std::wstring folder;
    EXPECT_TRUE(LMCom::GetAppDataFolder(folder));
    // The result is the APPDATA value plus a fixed subfolder, and the call must also create that
    // folder on disk.
    EXPECT_EQ(appData + L"\\LumoraV8", folder);
    EXPECT_TRUE(MAGA::IsDirExist(folder));
    std::wstring web;
    EXPECT_TRUE(LMCom::GetWebFolder(web));
    EXPECT_EQ(appData + L"\\LumoraV8\\Web", web);
    EXPECT_TRUE(MAGA::IsDirExist(web));

    // With APPDATA deleted, the folder must fall back to whatever MAGA::GetLocalAppDataFolder
    // returns for the same subfolder name.
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    EXPECT_TRUE(LMCom::GetAppDataFolder(folder));
    EXPECT_EQ(MAGA::GetLocalAppDataFolder(std::wstring(L"LumoraV8")), folder);
}

TEST_F(LMComTest, ProtocolsOpenTheLauncherOfTheInstallFolder)
{
    // Forward slashes in the install folder must come out as backslashes, with the executable
    // quoted and "%1" appended as a second quoted argument.
    EXPECT_TRUE(LMCom::RegisterUrlProtocols(L"C:/Program Files/Lumora"));
    EXPECT_EQ(L"\"C:\\Program Files\\Lumora\\LMLanuch.exe\" \"%1\"",
              lmtest::ReadRegString(HKEY_CLASSES_ROOT, L"lumora\\shell\\open\\command", L""));
    // The second protocol key gets the unquoted launcher path as its icon, and its open key has an
    // empty default value.
    EXPECT_EQ(L"C:\\Program Files\\Lumora\\LMLanuch.exe", lmtest::ReadRegString(HKEY_CLASSES_ROOT, L"darividadav\\DefaultIcon", L""));
    EXPECT_EQ(L"", lmtest::ReadRegString(HKEY_CLASSES_ROOT, L"darividadav\\shell\\open", L""));

    // Without an install folder: the launcher next to the running program.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    // Truncates at the last backslash, leaving the folder of the running test executable.
    folder.resize(folder.rfind(L'\\'));
    EXPECT_TRUE(LMCom::RegisterUrlProtocols(L""));
    EXPECT_EQ(L"\"" + folder + L"\\LMLanuch.exe\" \"%1\"", lmtest::ReadRegString(HKEY_CLASSES_ROOT, L"lumora\\shell\\open\\command", L""));
}

TEST_F(LMComTest, ShortcutsAreReplacedAndNeverPointAtMissingPrograms)
{
    // The link and menu names use non-ASCII characters, so wide-character paths are exercised end
    // to end.
    const std::wstring desktopLink = lmtest::CommonFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\\x5362\x6469\x62c9.lnk";
    const std::wstring menu = lmtest::CommonFolder(CSIDL_COMMON_PROGRAMS) + L"\\\x5362\x6469\x62c9";
    const std::wstring uninstallLink = menu + L"\\\x5378\x8f7d\x5362\x6469\x62c9.lnk";
    // Mixes a backslash and a forward slash in one path to check how the stored shortcut
    // normalises them.
    const std::wstring install = Wide(dir.Path()) + L"\\\x5b89\x88c5/Lumora";  // a Chinese folder name
    MAGA::CreateDirTree(install);
    lmtest::WriteFileBytes(MAGA::WideToMultiByte(install + L"/LMLanuch.exe", CP_ACP), "launcher");

    // An older shortcut pointing elsewhere, and an uninstall shortcut whose program is gone.
    ASSERT_TRUE(LMCom::CreateShortcuts(install));
    lmtest::WriteFileBytes(MAGA::WideToMultiByte(install + L"/LMUninstall.exe", CP_ACP), "uninstaller");
    ASSERT_TRUE(LMCom::CreateShortcuts(install));
    ASSERT_TRUE(lmtest::ReadShortcut(uninstallLink).exists);
    MAGA::DelFile(install + L"/LMUninstall.exe", true);
    ASSERT_TRUE(LMCom::CreateShortcuts(install));

    lmtest::Shortcut desktop = lmtest::ReadShortcut(desktopLink);
    ASSERT_TRUE(desktop.exists);
    std::wstring backslashed = install + L"/LMLanuch.exe";
    for (wchar_t &c : backslashed)
        if (c == L'/')
            c = L'\\';
    // The target is compared case-insensitively in backslash form because the shell stores it
    // parsed, while the working folder below keeps the forward slashes it was given.
    EXPECT_EQ(0, _wcsicmp(backslashed.c_str(), desktop.target.c_str())) << "the shell keeps a parsed path";
    std::wstring forward = install;
    for (wchar_t &c : forward)
        if (c == L'\\')
            c = L'/';
    EXPECT_EQ(0, _wcsicmp(forward.c_str(), desktop.workingFolder.c_str()));
    EXPECT_TRUE(lmtest::ReadShortcut(menu + L"\\\x5362\x6469\x62c9.lnk").exists);
    EXPECT_FALSE(lmtest::ReadShortcut(uninstallLink).exists) << "the old shortcut goes with its program";

    // Once the launcher itself is gone, a further call must delete the desktop link instead of
    // leaving it pointing at nothing.
    MAGA::DelFile(install + L"/LMLanuch.exe", true);
    ASSERT_TRUE(LMCom::CreateShortcuts(install));
    EXPECT_FALSE(lmtest::ReadShortcut(desktopLink).exists);
}

}  // namespace
