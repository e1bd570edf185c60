/*
 * Checks how a WinINet-style proxy string and bypass list are read. For a given URL scheme the
 * code picks the proxy to use, and for a given host it decides whether to go direct.
 */
#include "pblib/common/csysproxy.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemProxy, ProxyListsAsInternetOptionsWriteThem)
{
    struct Case {
        const wchar_t *list;
        const char *scheme, *proxy;
    } cases[] = {
        {L"proxy.school.lan:3128", "https", "http://proxy.school.lan:3128"},
        {L"proxy.school.lan", "https", "http://proxy.school.lan:80"},
        {L"http://10.0.0.1:8080/", "https", "http://10.0.0.1:8080"},
        {L"http=web:80;https=secure:8443;ftp=files:21", "https", "http://secure:8443"},
        {L"HTTPS=secure:8443", "https", "http://secure:8443"},
        {L"http=web:80;https=secure:8443", "http", "http://web:80"},
        {L"http=web:80", "https", ""},  // nothing for https: Windows goes direct too
        {L"socks=s:1080", "https", ""},
        {L"", "https", ""},
        {L"[fd00::1]:3128", "https", "http://[fd00::1]:3128"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.proxy, MAGA::ProxyForScheme(c.list, c.scheme)) << c.scheme << " in " << testing::PrintToString(c.list);
}

TEST(SystemProxy, BypassList)
{
    struct Case {
        const wchar_t *bypass;
        const char *host;
        bool direct;
    } cases[] = {
        {L"<local>", "fileserver", true},
        {L"<local>", "cdn.lumora.example", false},
        {L"*.school.lan;10.*", "pkg.school.lan", true},
        {L"*.school.lan;10.*", "10.1.2.3", true},
        {L"*.school.lan;10.*", "110.1.2.3", false},
        {L"*.SCHOOL.lan", "Pkg.School.LAN", true},
        {L"https://*.school.lan", "pkg.school.lan", true},
        {L"127.0.0.1 ; localhost", "127.0.0.1", true},
        {L"", "127.0.0.1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.direct, MAGA::BypassesProxy(c.bypass, c.host)) << c.host << " by " << testing::PrintToString(c.bypass);
}

}  // namespace
