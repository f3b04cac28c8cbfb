#include "support/TunnelTestSupport.h"
#include "tunnel/HttpSettings.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <optional>

namespace tx {
namespace {

using test::LogCapture;

// What a parse leaves behind, starting from settings that already hold other values.
struct Expected {
    bool result;
    std::string server;
    int port;
    std::string username;
    std::string password;
    std::string domain;
    std::string warning; // empty: no warning
};

ProxySettings preset()
{
    ProxySettings settings;
    settings.authType = ProxySettings::Digest;
    settings.server = "old";
    settings.port = 1;
    settings.username = "olduser";
    settings.password = "oldpass";
    return settings;
}

TEST(ProxySettingsTest, LoginAndServerStringTable)
{
    struct Case {
        std::string text;
        Expected expected;
    };
    const Case cases[] = {
        {"proxy.example", {true, "proxy.example", 1, "olduser", "oldpass", "", ""}},
        {"proxy:3128", {true, "proxy", 3128, "olduser", "oldpass", "", ""}},
        {"http://proxy:3128/", {true, "proxy", 3128, "olduser", "oldpass", "", ""}},
        {"https://proxy:8080/some/path", {true, "proxy", 8080, "olduser", "oldpass", "", ""}},
        {"proxy:", {true, "proxy", 1, "olduser", "oldpass", "", ""}},
        {"proxy:65535", {true, "proxy", 65535, "olduser", "oldpass", "", ""}},
        {"proxy:03128", {true, "proxy", 3128, "olduser", "oldpass", "", ""}},
        {"bob@proxy", {true, "proxy", 1, "bob", "oldpass", "", "No password in loginstring"}},
        {"bob:secret@proxy:80", {true, "proxy", 80, "bob", "secret", "", ""}},
        {"CORP\\bob:secret@proxy:80", {true, "proxy", 80, "bob", "secret", "CORP", ""}},
        {"bob:@proxy", {true, "proxy", 1, "bob", "oldpass", "", "No password in loginstring"}},
        {"bob:se@cret@proxy", {false, "old", 1, "olduser", "oldpass", "", "Invalid loginServerString"}},
        {"bob:se:cret@proxy", {false, "old", 1, "olduser", "oldpass", "", "Invalid loginstring"}},
        {"a\\b\\c:pw@proxy", {false, "old", 1, "olduser", "pw", "", "Invalid login string"}},
        {"bob:secret@", {false, "bob", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"", {false, "old", 1, "olduser", "oldpass", "", "Invalid loginServerString"}},
        {"@proxy", {false, "old", 1, "olduser", "oldpass", "", "Invalid loginstring"}},
        {"proxy::", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"proxy:1:2", {false, "old", 1, "olduser", "oldpass", "", "Invalid server:port"}},
        {"proxy:80a", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"proxy: 80", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"proxy:2147483648", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        // A port is plain digits of 1-65535, as the client's addresses have it: libcurl reached
        // any other at its default proxy port.
        {"proxy:70000", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"proxy:65536", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"proxy:0", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"proxy:-5", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"http://proxy:-3128/", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"proxy:+3128", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"proxy:/path", {false, "proxy", 1, "olduser", "oldpass", "", "invalid proxy port"}},
        {"u:p@bob:secret@", {false, "bob", 1, "u", "p", "", "invalid proxy port"}},
        {"http:///", {false, "old", 1, "olduser", "oldpass", "", "Invalid proxy server"}},
        {"http://:3128/", {false, "old", 1, "olduser", "oldpass", "", "Invalid proxy server"}},
        {"http://proxy/", {false, "old", 1, "olduser", "oldpass", "", "Invalid proxy server"}},
        {"http://a/b:3128/", {false, "old", 1, "olduser", "oldpass", "", "Invalid proxy server"}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        ProxySettings settings = preset();
        EXPECT_EQ(settings.setLoginAndServerString(c.text), c.expected.result) << c.text;
        EXPECT_EQ(settings.server, c.expected.server) << c.text;
        EXPECT_EQ(settings.port, c.expected.port) << c.text;
        EXPECT_EQ(settings.username, c.expected.username) << c.text;
        EXPECT_EQ(settings.password, c.expected.password) << c.text;
        EXPECT_EQ(settings.domain, c.expected.domain) << c.text;
        EXPECT_EQ(settings.authType, ProxySettings::Digest) << c.text;
        const auto lines = log.lines();
        if (c.expected.warning.empty()) {
            EXPECT_TRUE(lines.empty()) << c.text;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.text;
            EXPECT_EQ(lines[0].substr(0, 8), "[  Warn]") << c.text;
            EXPECT_EQ(lines[0].substr(lines[0].find("] ") + 2), c.expected.warning) << c.text;
        }
    }
}

TEST(ProxySettingsTest, LoginStrings)
{
    ProxySettings settings;
    EXPECT_EQ(settings.loginAndDomainString(), "");
    EXPECT_EQ(settings.loginString(), ":");
    ASSERT_TRUE(settings.setLoginString("DOM\\user:pw"));
    EXPECT_EQ(settings.loginAndDomainString(), "DOM\\user");
    EXPECT_EQ(settings.loginString(), "DOM\\user:pw");
    ASSERT_TRUE(settings.setLoginString("other:x"));
    EXPECT_EQ(settings.loginAndDomainString(), "DOM\\other") << "a login without domain keeps the domain";
}

TEST(ProxySettingsTest, LogStringMasksThePassword)
{
    ProxySettings settings;
    EXPECT_EQ(settings.toLogString(), "[no proxy set]");
    settings.username = "bob";
    EXPECT_EQ(settings.toLogString(), "[no proxy set]");
    settings = ProxySettings();
    settings.server = "proxy";
    EXPECT_EQ(settings.toLogString(), "proxy");
    settings.port = 3128;
    EXPECT_EQ(settings.toLogString(), "proxy:3128");
    settings.port = -1;
    EXPECT_EQ(settings.toLogString(), "proxy:-1");
    settings.port = 0;
    settings.username = "bob";
    EXPECT_EQ(settings.toLogString(), "bob:@proxy");
    settings.password = "secret";
    EXPECT_EQ(settings.toLogString(), "bob:******@proxy");
    settings.domain = "CORP";
    EXPECT_EQ(settings.toLogString(), "CORP\\bob:******@proxy");
    settings.username.clear();
    settings.domain.clear();
    EXPECT_EQ(settings.toLogString(), ":******@proxy");
}

TEST(ProxySettingsTest, CurlMaskPerAuthType)
{
    const std::pair<int, std::int64_t> table[] = {
        {ProxySettings::Auto, static_cast<std::int64_t>(CURLAUTH_ANYSAFE)},
        {ProxySettings::Basic, 1},
        {ProxySettings::Ntlm, 8},
        {ProxySettings::NtlmSSPI, 8},
        {ProxySettings::Digest, 2},
        {ProxySettings::None, 0},
    };
    for (const auto& [type, mask] : table) {
        ProxySettings settings;
        settings.authType = static_cast<ProxySettings::AuthType>(type);
        EXPECT_EQ(settings.curlAuthType(), mask) << type;
    }
    EXPECT_EQ(static_cast<std::uint64_t>(CURLAUTH_ANYSAFE), ~std::uint64_t(16 | 1)) << "Auto must leave Basic out";

    LogCapture log;
    ProxySettings odd;
    odd.authType = static_cast<ProxySettings::AuthType>(9);
    EXPECT_EQ(odd.curlAuthType(), static_cast<std::int64_t>(CURLAUTH_ANYSAFE));
    EXPECT_TRUE(log.contains("[ Error][HttpSettings.cpp:"));
    EXPECT_TRUE(log.contains("Unknown auth type, should not come here"));
}

} // namespace
} // namespace tx
