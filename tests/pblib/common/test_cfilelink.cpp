/*
 * Tests CFileLink, which creates a shell link file, sets its target and writes it out when
 * destroyed. TargetOf reads a saved link back through the shell's own COM objects, so each test
 * can compare the stored target and working folder. The test starts COM only around TargetOf,
 * because every CFileLink balances its own COM start.
 */
#include "pblib/common/cfilelink.h"

#include <gtest/gtest.h>

#include "pblib/common/cfileutil.h"
#include "pblib/common/cstrutil.h"
#include "tests/support/testsupport.h"

namespace {

// If creating the shell link, getting its persist interface or loading the file fails, TargetOf
// returns an empty string and leaves workingFolder untouched. Whatever happened, each interface
// obtained is released. SLGP_RAWPATH returns the path without expanding environment strings.
std::wstring TargetOf(const std::wstring &link, std::wstring *workingFolder)
{
    IShellLinkW *shell = nullptr;
    IPersistFile *file = nullptr;
    std::wstring target;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&shell))) &&
        SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH] = {};
        shell->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        target = text;
        shell->GetWorkingDirectory(text, MAX_PATH);
        *workingFolder = text;
    }
    if (file)
        file->Release();
    if (shell)
        shell->Release();
    return target;
}

TEST(CFileLink, SavesTheTargetAsGivenWithItsFolderAsWorkingFolder)
{
    lmtest::ScratchDir dir;
    const std::wstring folder = MAGA::MultiByteToWide(dir.Path(), CP_ACP);
    const std::wstring link = folder + L"\\a.lnk", target = folder + L"\\Lumora/LMLanuch.exe";
    {
        // second never calls Create, so SetTarget on it must fail.
        MAGA::CFileLink first, second;  // several at once: each balances its own COM start
        ASSERT_TRUE(first.Create(link));
        ASSERT_TRUE(first.SetTarget(target));
        EXPECT_FALSE(second.SetTarget(target)) << "nothing created yet";
    }  // saved by the destructor
    ASSERT_TRUE(MAGA::IsFileExist(link));
    CoInitialize(nullptr);
    std::wstring working;
    // The shell keeps the target as a parsed path, with backslashes.
    EXPECT_EQ(0, _wcsicmp((folder + L"\\Lumora\\LMLanuch.exe").c_str(), TargetOf(link, &working).c_str()));
    // The working folder is expected to be the target's folder as given, with every backslash
    // turned forward; only letter case is ignored in the comparison.
    std::wstring expectedFolder = folder + L"/Lumora";
    for (wchar_t &c : expectedFolder)
        if (c == L'\\')
            c = L'/';
    EXPECT_EQ(0, _wcsicmp(expectedFolder.c_str(), working.c_str()));
    CoUninitialize();
}

TEST(CFileLink, EmptyPathCreatesNothing)
{
    lmtest::ScratchDir dir;
    {
        MAGA::CFileLink link;
        EXPECT_FALSE(link.Create(L""));
        EXPECT_FALSE(link.SetTarget(L"C:\\x.exe"));
        EXPECT_FALSE(link.Save());
    }
    // No .lnk file of any name may appear in the scratch folder.
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir / "*.lnk").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, find);
}

}  // namespace
