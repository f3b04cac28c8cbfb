// The connection settings record: channel access names, equality without the route's last
// error, the serialized form, the log dump without the password and the command-line option.
#include "command_line/CommandLine.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "transport/ConnectionSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace sl;
using Access = CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE;

namespace {

template <class T> std::string printed(const T& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

void fill(CONNECTION_SETTINGS& s)
{
    s.mChannelAccessType = CONNECTION_SETTINGS::LOCAL_NETWORK_CONNECTION;
    s.mLoginName = "login-name";
    s.mLoginPassword = "login-secret";
    s.mSessionIdType = 3;
    s.mPredefSessionId = "predef";
    s.mLocalVersion = "1.2.3";
    s.mSystemInfo = "Debian 12";
    s.mRole = 7;
    s.mApplicationId = 42;
    s.mSessionId = "session";
    s.mServerId = -5;
    s.mNetworkSettings.mUrl = Url("zoz://server.example:4711");
    s.mNetworkSettings.mMode = DIRECT_SSL;
    s.mNetworkSettings.mProxy = ProxyProperty(ProxyAddress{"proxy", "3128"}, ProxyLogin("u", "d", "proxy-secret"));
}

} // namespace

TEST(ConnectionSettingsTest, ChannelAccessNames)
{
    EXPECT_EQ(printed(CONNECTION_SETTINGS::ACCESS_UNKNOWN), "ACCESS_UNKNOWN");
    EXPECT_EQ(printed(CONNECTION_SETTINGS::INTERNET_CONNECTION), "INTERNET_CONNECTION");
    EXPECT_EQ(printed(static_cast<Access>(5)), "unknown CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE id (5)");

    struct Case {
        const char* text;
        bool ok;
        Access expected;
    };
    for (const Case& c : {Case{"LOCAL_IPC_CONNECTION", true, CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION},
                          Case{"NUMBER_CHANNEL_ACCESS_TYPES", true, CONNECTION_SETTINGS::NUMBER_CHANNEL_ACCESS_TYPES},
                          Case{"CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION", false, CONNECTION_SETTINGS::ACCESS_UNKNOWN},
                          Case{"5", false, CONNECTION_SETTINGS::ACCESS_UNKNOWN}}) {
        std::istringstream is(c.text);
        Access access = CONNECTION_SETTINGS::ACCESS_UNKNOWN;
        is >> access;
        EXPECT_EQ(!is.fail(), c.ok) << c.text;
        EXPECT_EQ(access, c.expected) << c.text;
    }
}

TEST(ConnectionSettingsTest, EqualityIgnoresOnlyTheRoutesLastError)
{
    struct Case {
        const char* what;
        std::function<void(CONNECTION_SETTINGS&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"last error", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mLastError = hx::sl_CannotResolveRoute; }, true},
        {"proxy info", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mProxy.mInfo = "x"; }, true},
        {"proxy address", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mProxy.mAddress.mData.mProxyPort = "8080"; },
         false},
        {"mode", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mMode = HTTP_GET; }, false},
        {"url", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mUrl.setPort(1); }, false},
        {"password", [](CONNECTION_SETTINGS& s) { s.mLoginPassword = "other"; }, false},
        {"server id", [](CONNECTION_SETTINGS& s) { s.mServerId = 5; }, false},
        {"reserved flag", [](CONNECTION_SETTINGS& s) { s.mReservedFlag = 1; }, false},
        {"reserved bytes", [](CONNECTION_SETTINGS& s) { s.mReservedBytes[2].push_back(0); }, false},
    };
    for (const Case& c : cases) {
        CONNECTION_SETTINGS a, b;
        fill(a);
        fill(b);
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
    }
}

TEST(ConnectionSettingsTest, RoundTripsWithoutTheRouteInBothEncodings)
{
    CONNECTION_SETTINGS source;
    fill(source);

    auto expectRead = [&source](CONNECTION_SETTINGS& target) {
        EXPECT_EQ(target.mChannelAccessType, source.mChannelAccessType);
        EXPECT_EQ(target.mLoginPassword, "login-secret");
        EXPECT_EQ(target.mServerId, -5);
        EXPECT_EQ(target.mApplicationId, 42);
        EXPECT_EQ(target.mNetworkSettings.mMode, UNDEFINED_MODE); // the route is not carried
        target.mNetworkSettings = source.mNetworkSettings;
        EXPECT_TRUE(target == source);
    };

    JsonMessage json;
    source.serialize(json);
    EXPECT_EQ(json.asCompactString().find("server.example"), std::string::npos);
    JsonMessage jsonReader;
    jsonReader.reset(json.asCompactString());
    CONNECTION_SETTINGS fromJson;
    EXPECT_EQ(fromJson.deserialize(jsonReader), &fromJson);
    expectRead(fromJson);

    XmlMessage xml;
    source.serialize(xml);
    SmartPtr<SerialScatterGather> package = xml.GetBinaryPackage();
    XmlMessage xmlReader;
    xmlReader.Initialize(*package, SmartPtr<TypeRepository>());
    CONNECTION_SETTINGS fromXml;
    fromXml.deserialize(xmlReader);
    expectRead(fromXml);
}

TEST(ConnectionSettingsTest, TruncatedInputLeavesTheRecordUnchanged)
{
    JsonMessage writer;
    writer.WriteUnsignedInt(1);
    writer.WriteString("new-login");
    JsonMessage reader;
    reader.reset(writer.asCompactString());
    CONNECTION_SETTINGS record;
    fill(record);
    EXPECT_THROW(record.deserialize(reader), std::exception);
    EXPECT_EQ(record.mLoginName, "login-name");
    EXPECT_EQ(record.mChannelAccessType, CONNECTION_SETTINGS::LOCAL_NETWORK_CONNECTION);
}

TEST(ConnectionSettingsTest, DumpShowsNoPassword)
{
    CONNECTION_SETTINGS record;
    fill(record);
    record.mNetworkSettings.mProxy = ProxyProperty();
    const std::string text = printed(record);
    EXPECT_EQ(text, "  channel access type : LOCAL_NETWORK_CONNECTION\n"
                    "  session id type     : 3\n"
                    "  predef session id   : predef\n"
                    "  local version       : 1.2.3\n"
                    "  system info         : Debian 12\n"
                    "  role                : 7\n"
                    "  application id      : 42\n"
                    "  session id          : session\n"
                    "  server id           : -5\n"
                    "  login               : login-name\n"
                    "  passwd              : (removed)\n"
                    " __________________________________________________\n"
                    "  network settings    : \n"
                    "Route : \n"
                    "      URL : zoz://server.example:4711/\n"
                    "     Mode : DIRECT_SSL\n"
                    "    Proxy :      Address     : :\n"
                    "     Behaviour   : UNKNOWN_PROPERTIES\n"
                    "     Auth        : AUTH_UNKNOWN\n"
                    "     AuthNeedDom : 0\n"
                    "     IgnoreCert  : 0\n"
                    "     User Agent  : " + std::string(ProxyProperty::cDefaultUserAgent) + "\n"
                    "     Info        : \n"
                    "LastError : NoError\n");
    EXPECT_EQ(text.find("login-secret"), std::string::npos);

    record.mLoginPassword.clear();
    EXPECT_NE(printed(record).find("  passwd              : (removed)\n"), std::string::npos);
}

TEST(ConnectionSettingsTest, CommandLineOptionTellsOnlyWhetherAnOccurrenceWasGiven)
{
    hx::commandLineInterface::globalInstance("--ConnectionSettings zoz://server.example HTTP_GET");
    const int callsBefore = CONNECTION_SETTINGS::clRegisteredInstances;

    CONNECTION_SETTINGS record;
    fill(record);
    EXPECT_TRUE(record.InitializeFromCommandLine(0));
    EXPECT_TRUE(hx::commandLineInterface::globalInstance()->hasArgument("ConnectionSettings"));
    EXPECT_EQ(record.mChannelAccessType, CONNECTION_SETTINGS::INTERNET_CONNECTION);
    EXPECT_EQ(record.mLoginName, "login-name");
    EXPECT_EQ(record.mNetworkSettings.mMode, DIRECT_SSL); // the values are not applied

    CONNECTION_SETTINGS second;
    EXPECT_FALSE(second.InitializeFromCommandLine(1));
    EXPECT_EQ(second.mChannelAccessType, CONNECTION_SETTINGS::ACCESS_UNKNOWN);
    EXPECT_EQ(CONNECTION_SETTINGS::clRegisteredInstances, callsBefore + 2);
}
