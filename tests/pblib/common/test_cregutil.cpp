/*
 * Tests the MAGA registry writers by reading their values back with plain Win32 calls. The
 * fixture's key names carry the process id so parallel runs do not clash. TearDown deletes the
 * HKLM key from both the 32- and 64-bit views and removes the HKCR tree. Read opens a key in a
 * chosen view and succeeds only if the value exists with the expected type. The tests show writes
 * default to the 32-bit view, a flag moves them to the 64-bit view, and class strings are stored
 * as REG_SZ.
 */
#include "pblib/common/cregutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RegistryTest : public testing::Test {
protected:
    void TearDown() override
    {
        // A test may have written to either view, so both are deleted; errors for an absent key
        // are ignored.
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, wideKey.c_str());
    }

    static bool Read(HKEY root, const std::string &sub, REGSAM view, const char *value, DWORD type,
                     void *data, DWORD size)
    {
        HKEY k;
        if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS)
            return false;
        DWORD gotType = 0;
        // size goes in as the buffer size; a value larger than the buffer makes the query fail.
        LONG status = RegQueryValueExA(k, value, nullptr, &gotType, static_cast<BYTE *>(data), &size);
        RegCloseKey(k);
        return status == ERROR_SUCCESS && gotType == type;
    }

    const std::string key = "SOFTWARE\\LumoraTest" + std::to_string(GetCurrentProcessId());
    std::wstring WideKey() const { return std::wstring(key.begin(), key.end()); }
    const std::wstring wideKey = L"lumoratest" + std::to_wstring(GetCurrentProcessId());
};

TEST_F(RegistryTest, WritesLandInThe32BitViewByDefault)
{
    ASSERT_TRUE(MAGA::SetRegStringW(WideKey(), L"DisplayName", L"\x5362\x6469\x62c9"));  // 卢摩拉
    ASSERT_TRUE(MAGA::SetRegDword(WideKey(), L"EstimatedSize", 307200, false, true));

    char text[64] = {};
    DWORD number = 0;
    EXPECT_TRUE(Read(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, "DisplayName", REG_SZ, text, sizeof text));
    EXPECT_STREQ("\xc2\xac\xc4\xa6\xc0\xad", text) << "the ANSI reader sees code page 936";
    EXPECT_TRUE(Read(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, "EstimatedSize", REG_DWORD, &number, sizeof number));
    EXPECT_EQ(307200u, number);

    wchar_t wide[64] = {};
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &k));
    DWORD size = sizeof wide;
    // The wide read returns the original characters whatever the code page, showing the value was
    // stored as Unicode.
    RegQueryValueExW(k, L"DisplayName", nullptr, nullptr, reinterpret_cast<BYTE *>(wide), &size);
    RegCloseKey(k);
    EXPECT_STREQ(L"\x5362\x6469\x62c9", wide);

#ifdef _WIN64
    // From the 64-bit twin the 32-bit view is the WOW6432Node branch, as for the 32-bit product.
    EXPECT_FALSE(Read(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "EstimatedSize", REG_DWORD, &number, sizeof number));
    // substr(8) drops "SOFTWARE", so "SOFTWARE\LumoraTest1234" becomes
    // "SOFTWARE\WOW6432Node\LumoraTest1234".
    std::string redirected = "SOFTWARE\\WOW6432Node" + key.substr(8);
    EXPECT_TRUE(Read(HKEY_LOCAL_MACHINE, redirected, KEY_WOW64_64KEY, "EstimatedSize", REG_DWORD, &number, sizeof number));
#endif
}

TEST_F(RegistryTest, The64BitViewWhenAskedFor)
{
    // The trailing true is what sends the write to the 64-bit view, as the KEY_WOW64_64KEY read
    // confirms.
    ASSERT_TRUE(MAGA::SetRegStringW(WideKey(), L"v", L"x", true));
    char text[8] = {};
    EXPECT_TRUE(Read(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "v", REG_SZ, text, sizeof text));
    EXPECT_STREQ("x", text);
}

TEST_F(RegistryTest, ClassesStringsAreWide)
{
    const std::wstring command = L"\"C:\\\x5362\x6469\x62c9\\LMLanuch.exe\" \"%1\"";
    // An empty value name writes the key's default value, which is read back below with a null
    // name.
    ASSERT_TRUE(MAGA::SetClassesRegString(wideKey + L"\\shell\\open\\command", L"", command));
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, (wideKey + L"\\shell\\open\\command").c_str(), 0,
                                           KEY_READ | KEY_WOW64_32KEY, &k));
    wchar_t got[256] = {};
    DWORD size = sizeof got, type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(got), &size));
    RegCloseKey(k);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(command, got);
}

TEST_F(RegistryTest, FailureLeavesTheReasonInLastError)
{
    // Registry key names are limited to 255 characters, so a 300-character subkey cannot be
    // created, and the call's error code must still be in GetLastError.
    EXPECT_FALSE(MAGA::SetRegDword(L"SOFTWARE\\" + std::wstring(300, L'k'), L"v", 1));
    EXPECT_NE(0u, GetLastError());
}

}  // namespace
