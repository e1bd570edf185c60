/*
 * Checks where LMSettings gets its API URL, signing key and CA file, and how the LMSysConfig
 * singleton reports a failed lookup. Environment variables are set and then ignored, so the build
 * defaults come back. Within a nested scope, values set by lmtest::PolicyValue replace those
 * defaults. The second test captures the log to count the warnings that GetIcUrl writes.
 */
#include "src/base/lmsysconfig.h"

#include <gtest/gtest.h>

#include "lmbuildsettings.h"
#include "src/base/lmsettings.h"
#include "tests/src/base/enginetestsupport.h"
#include "tests/support/testsupport.h"

namespace {

class SettingsTest : public testing::Test {};

TEST_F(SettingsTest, DefaultsComeFromTheBuildAndOnlyThePolicyKeyOverridesThem)
{
    // What any program of an ordinary user can set for the next elevated run changes nothing.
    // An empty value is no setting: the defaults, whatever an earlier run left in the key.
    lmtest::PolicyValue noUrl(L"ApiUrl", ""), noKey(L"SignCodeKey", ""), noCa(L"CaFile", "");
    // These three variables hold values that must have no effect: the expectations right below
    // still read the build defaults.
    SetEnvironmentVariableA("LUMORA_API_URL", "https://attacker.example");
    SetEnvironmentVariableA("LUMORA_SIGN_CODE_KEY", "attacker's key!!");
    SetEnvironmentVariableA("LUMORA_CA_FILE", "C:\\Users\\student\\ca.pem");
    EXPECT_EQ(LMI_DEFAULT_API_URL, LMSettings::ApiBaseUrl());
    EXPECT_EQ("hvoq@tdwHVOQ-TDW", LMSettings::SignCodeKey());
    // The build gives no CA file, so an empty string comes back.
    EXPECT_EQ("", LMSettings::CaFile());
    {
        lmtest::PolicyValue url(L"ApiUrl", "https://127.0.0.1:8443//");
        lmtest::PolicyValue key(L"SignCodeKey", "0123456789abcdef");
        lmtest::PolicyValue ca(L"CaFile", "Z:\\tmp\\ca.pem");
        EXPECT_EQ("https://127.0.0.1:8443", LMSettings::ApiBaseUrl());
        EXPECT_EQ("0123456789abcdef", LMSettings::SignCodeKey());
        EXPECT_EQ("Z:\\tmp\\ca.pem", LMSettings::CaFile());
    }
    // A null value deletes each variable, so later tests start without them.
    for (const char *name : {"LUMORA_API_URL", "LUMORA_SIGN_CODE_KEY", "LUMORA_CA_FILE"})
        SetEnvironmentVariableA(name, nullptr);
}

TEST_F(SettingsTest, SysConfigFallsBackToTheDefaultServerWithAWarningEachTime)
{
    lmtest::LogCapture capture;
    lmtest::PolicyValue url(L"ApiUrl", "https://127.0.0.1:9");

    LMSysConfig &config = LMSysConfig::GetInstance();
    // GetInstance hands back the same object on every call.
    EXPECT_EQ(&config, &LMSysConfig::GetInstance());
    EXPECT_EQ("https://127.0.0.1:9", config.GetIcUrl());
    // The second call is there so the log must hold a second warning.
    EXPECT_EQ("https://127.0.0.1:9", config.GetIcUrl());
    EXPECT_EQ("", config.GetHostUrls());

    const std::string log = capture.Text();
    const std::string line = "[WARN]  src/base/lmsysconfig.cpp(";
    size_t first = log.find(line);
    ASSERT_NE(std::string::npos, first) << log;
    // The search starts one past the first match, so a hit proves there are at least two warnings.
    EXPECT_NE(std::string::npos, log.find(line, first + 1)) << "one warning per call";
    EXPECT_NE(std::string::npos, log.find("): [LMSysConfig::GetIcUrl] get ic url failed\r\n"));
    // GetHostUrls returns an empty string without logging anything.
    EXPECT_EQ(std::string::npos, log.find("GetHostUrls"));
}

}  // namespace
