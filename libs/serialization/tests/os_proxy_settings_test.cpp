// The HTTP proxy of the environment as the operating-system access answers it, with the log
// lines that tell why credentials are missing, and the fixed answers of the other questions.
#include "support/ConsoleLog.h"
#include "support/TempFolder.h"
#include "transport/detection/EnvironmentProxy.h"
#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using sl::EnvironmentProxy;

TEST(EnvironmentProxyTest, ParsesHostPortAndDecodedCredentials)
{
    struct Case {
        const char* text;
        EnvironmentProxy::Result result;
        const char* host;
        const char* port;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"http://proxy.lan:3128", EnvironmentProxy::Parsed, "proxy.lan", "3128", "", ""},
        {"proxy.lan:3128/", EnvironmentProxy::Parsed, "proxy.lan", "3128", "", ""},
        {"HTTP://u%40corp:p%3Aw%25d@10.0.0.1:8080/path", EnvironmentProxy::Parsed, "10.0.0.1", "8080", "u@corp", "p:w%d"},
        {"http://a@b:c@host:1", EnvironmentProxy::Parsed, "host", "1", "a@b", "c"},
        {"http://[::1]:3128", EnvironmentProxy::Parsed, "::1", "3128", "", ""},
        {"http://proxy.lan", EnvironmentProxy::NoPort, "proxy.lan", "", "", ""},
        {"http://proxy.lan:", EnvironmentProxy::NoPort, "proxy.lan", "", "", ""},
        {"https://proxy.lan:3128", EnvironmentProxy::Unusable, "", "", "", ""},
        {"socks5://proxy.lan:1080", EnvironmentProxy::Unusable, "", "", "", ""},
        {"http://proxy.lan:99999", EnvironmentProxy::Unusable, "", "", "", ""},
        {"http://proxy.lan:12ab", EnvironmentProxy::Unusable, "", "", "", ""},
        {"http://u:p%4@proxy:1", EnvironmentProxy::Unusable, "", "", "", ""},
        {"http://u:p%0a@proxy:1", EnvironmentProxy::Unusable, "", "", "", ""},
        {"http://pro xy:1", EnvironmentProxy::Unusable, "", "", "", ""},
        {"http://-oProxyCommand=x:1", EnvironmentProxy::Unusable, "", "", "", ""},
        {"http://[::1", EnvironmentProxy::Unusable, "", "", "", ""},
        {"", EnvironmentProxy::Unusable, "", "", "", ""},
    };
    for (const Case& c : cases) {
        EnvironmentProxy proxy;
        EXPECT_EQ(proxy.parse(c.text), c.result) << c.text;
        EXPECT_EQ(proxy.mHost, c.host) << c.text;
        EXPECT_EQ(proxy.mPort, c.port) << c.text;
        EXPECT_EQ(proxy.mUser, c.user) << c.text;
        EXPECT_EQ(proxy.mPassword, c.password) << c.text;
    }
    EnvironmentProxy tooLong;
    EXPECT_EQ(tooLong.parse("http://" + std::string(EnvironmentProxy::cMaxLength, 'a') + ":1"),
              EnvironmentProxy::Unusable);
}

namespace {

// The process environment of one test: both proxy variables and the ones to be ignored.
class ProxyEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy"})
            unsetenv(name);
    }

    struct Answer {
        bool found;
        std::string host, port, user, password, log;
    };
    Answer ask()
    {
        test_support::ConsoleLog log;
        Answer a{};
        sl::OsSpecificDetectInternetSettings settings;
        a.found = settings.detectProxyFromOsSettings(a.host, a.port, a.user, a.password);
        a.log = log.take();
        return a;
    }

    test_support::EnvGuard mLower{"http_proxy"}, mUpper{"HTTP_PROXY"}, mHttps{"https_proxy"},
        mHttpsUpper{"HTTPS_PROXY"}, mAll{"all_proxy"};
};

} // namespace

TEST_F(ProxyEnvironment, UnsetOrOnlyOtherSchemesAnswerFalseWithoutLog)
{
    setenv("https_proxy", "http://secure:443", 1);
    setenv("all_proxy", "socks5://s:1080", 1);
    const Answer a = ask();
    EXPECT_FALSE(a.found);
    EXPECT_EQ(a.host, "");
    EXPECT_EQ(a.log.find("Proxy"), std::string::npos);
}

TEST_F(ProxyEnvironment, LowerCaseVariableWinsAndCarriesCredentials)
{
    setenv("HTTP_PROXY", "http://upper:1", 1);
    setenv("http_proxy", "http://us%20er:pa%2Fss@lower:3128", 1);
    const Answer a = ask();
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.host, "lower");
    EXPECT_EQ(a.port, "3128");
    EXPECT_EQ(a.user, "us er");
    EXPECT_EQ(a.password, "pa/ss");
    EXPECT_EQ(a.log.find("pa/ss"), std::string::npos);
}

TEST_F(ProxyEnvironment, WithoutCredentialsAnswersTrueAndLogsTheMissingLogin)
{
    setenv("HTTP_PROXY", "upper:8080", 1);
    const Answer a = ask();
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.host, "upper");
    EXPECT_EQ(a.port, "8080");
    EXPECT_EQ(a.user, "");
    EXPECT_EQ(a.password, "");
    EXPECT_NE(a.log.find("Could not fetch Proxy Username / Password"), std::string::npos) << a.log;
}

TEST_F(ProxyEnvironment, PortlessKeepsTheHostAndMalformedLogsAFailure)
{
    setenv("http_proxy", "http://portless", 1);
    const Answer portless = ask();
    EXPECT_FALSE(portless.found);
    EXPECT_EQ(portless.host, "portless");
    EXPECT_EQ(portless.port, "");

    setenv("http_proxy", "http://bad host:1", 1);
    const Answer malformed = ask();
    EXPECT_FALSE(malformed.found);
    EXPECT_EQ(malformed.host, "");
    EXPECT_NE(malformed.log.find("Fetching Proxy Information failed"), std::string::npos) << malformed.log;
}

TEST(OsSpecificDetectInternetSettingsTest, FixedAnswersOfTheOtherQuestions)
{
    sl::OsSpecificDetectInternetSettings settings;
    std::string host = "h", port = "p", user = "u", domain = "d";
    EXPECT_FALSE(settings.findProxyByPac("http://x", host, port));
    EXPECT_FALSE(settings.GetCurrentUserAndDomain(user, domain));
    char location[8] = "keep";
    EXPECT_FALSE(settings.getPACFileLocationFromRegistry(location));
    EXPECT_EQ(std::string(location), "keep");
    EXPECT_EQ(host + port + user + domain, "hpud");
    EXPECT_FALSE(settings.DialUpInternet());
    unsigned long flags = 0;
    EXPECT_TRUE(settings.GetInternetConnectionState(flags));
    EXPECT_EQ(flags, 66u);
}
