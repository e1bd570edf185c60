#include "src/base/lmsysconfig.h"

#include <gtest/gtest.h>

#include "lmbuildsettings.h"
#include "src/base/lmsettings.h"
#include "tests/support/testsupport.h"

namespace {

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"LUMORA_API_URL", "LUMORA_SIGN_CODE_KEY", "LUMORA_CA_FILE"}) {
            char value[2048];
            DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
            saved.emplace_back(name, n ? std::string(value, n) : std::string());
            SetEnvironmentVariableA(name, nullptr);
        }
    }
    void TearDown() override
    {
        for (auto &s : saved)
            SetEnvironmentVariableA(s.first.c_str(), s.second.empty() ? nullptr : s.second.c_str());
    }
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(SettingsTest, DefaultsComeFromTheBuildAndTheEnvironmentOverridesThem)
{
    EXPECT_EQ(LMI_DEFAULT_API_URL, LMSettings::ApiBaseUrl());
    EXPECT_EQ("hvoq@tdwHVOQ-TDW", LMSettings::SignCodeKey());
    EXPECT_EQ("", LMSettings::CaFile());

    SetEnvironmentVariableA("LUMORA_API_URL", "https://127.0.0.1:8443//");
    SetEnvironmentVariableA("LUMORA_SIGN_CODE_KEY", "0123456789abcdef");
    SetEnvironmentVariableA("LUMORA_CA_FILE", "Z:\\tmp\\ca.pem");
    EXPECT_EQ("https://127.0.0.1:8443", LMSettings::ApiBaseUrl());
    EXPECT_EQ("0123456789abcdef", LMSettings::SignCodeKey());
    EXPECT_EQ("Z:\\tmp\\ca.pem", LMSettings::CaFile());
}

TEST_F(SettingsTest, SysConfigFallsBackToTheDefaultServerWithAWarningEachTime)
{
    lmtest::LogCapture capture;
    SetEnvironmentVariableA("LUMORA_API_URL", "https://127.0.0.1:9");

    LMSysConfig &config = LMSysConfig::GetInstance();
    EXPECT_EQ(&config, &LMSysConfig::GetInstance());
    EXPECT_EQ("https://127.0.0.1:9", config.GetIcUrl());
    EXPECT_EQ("https://127.0.0.1:9", config.GetIcUrl());
    EXPECT_EQ("", config.GetHostUrls());

    const std::string log = capture.Text();
    const std::string line = "[WARN]  src/base/lmsysconfig.cpp(";
    size_t first = log.find(line);
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find(line, first + 1)) << "one warning per call";
    EXPECT_NE(std::string::npos, log.find("): [LMSysConfig::GetIcUrl] get ic url failed\r\n"));
    EXPECT_EQ(std::string::npos, log.find("GetHostUrls"));
}

}  // namespace
