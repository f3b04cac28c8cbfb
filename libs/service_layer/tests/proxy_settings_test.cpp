// The service layer's proxy settings: the stored form with scrambled login strings, and the
// adapters to and from the transport layer's proxy descriptions, routes and connection modes.
#include "network/ProxyAdapters.h"
#include "network/ProxySettings.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>

using service::ProxySettings;

namespace {

// Autodetect is off here while a default value has it on, and address, login and behaviour are
// filled in, so a field that an encoding drops is likely to show as an inequality.
ProxySettings sample()
{
    ProxySettings s;
    s.addr = {"proxy.lan", 3128};
    s.login = {"proxy-user", "CORP", "proxy-secret"};
    s.behaviour.userAgent = "agent/2";
    s.behaviour.offroad = true;
    s.behaviour.authenticationNeedsDomain = true;
    s.autodetect = false;
    return s;
}

} // namespace

TEST(ProxySettingsTest, RoundTripsInBothEncodingsWithTheLoginOnlyScrambled)
{
    const ProxySettings source = sample();

    sl::JsonMessage json;
    source.serialize(json);
    const std::string text = json.asCompactString();
    // None of the three login strings may appear as plain text in the JSON, while the host name
    // checked below must stay readable.
    for (const char* secret : {"proxy-user", "CORP", "proxy-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("proxy.lan"), std::string::npos);
    sl::JsonMessage reader;
    reader.reset(text);
    ProxySettings fromJson;
    fromJson.deserialize(reader);
    EXPECT_FALSE(fromJson != source);

    sl::XmlMessage xml;
    source.serialize(xml);
    // The XML form travels as the message's binary package, and a second message is initialised
    // from it with a null type repository.
    SmartPtr<sl::SerialScatterGather> package = xml.GetBinaryPackage();
    sl::XmlMessage xmlReader;
    xmlReader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    ProxySettings fromXml;
    fromXml.deserialize(xmlReader);
    EXPECT_FALSE(fromXml != source);
}

TEST(ProxySettingsTest, BadInputLeavesTheValueUnchanged)
{
    sl::JsonMessage reader;
    // The host is readable and the port is not, so a deserialize that stored fields as it parsed
    // them would leave "host" in the address. The value must still equal sample() after the
    // exception.
    reader.reset(R"([["host", "not a port"]])");
    ProxySettings value = sample();
    EXPECT_THROW(value.deserialize(reader), std::exception);
    EXPECT_FALSE(value != sample());
}

TEST(ProxySettingsTest, DefaultsAndEquality)
{
    const ProxySettings d;
    EXPECT_TRUE(d.autodetect);
    EXPECT_EQ(d.addr.port, 0);
    EXPECT_EQ(d.behaviour.userAgent, sl::ProxyProperty::cDefaultUserAgent);
    ProxySettings other;
    // One differing string inside the nested login is enough to make two settings unequal.
    other.login.domain = "x";
    EXPECT_TRUE(other != d);
}

TEST(ProxyAdaptersTest, SettingsToProperty)
{
    struct Case {
        const char* host;
        uint16_t port;
        bool autodetect;
        sl::PROXY_PROPERTIES behaviour;
        const char* portText;
    };
    // A host or a port alone already counts as a known proxy. With neither, autodetect decides
    // between unknown and no proxy. Port 0 becomes the text "0", not an empty string.
    for (const Case& c : {Case{"", 0, true, sl::UNKNOWN_PROPERTIES, "0"}, Case{"", 0, false, sl::NO_PROXY, "0"},
                          Case{"proxy", 0, false, sl::HAS_PROXY, "0"}, Case{"", 8080, false, sl::HAS_PROXY, "8080"}}) {
        ProxySettings s;
        s.addr = {c.host, c.port};
        s.autodetect = c.autodetect;
        const sl::ProxyProperty p = service::Proxy2ProxyPropertyAdapter(s);
        EXPECT_EQ(p.mBehaviour, c.behaviour) << c.host << c.port << c.autodetect;
        EXPECT_EQ(p.mAddress.mData.mProxyPort, c.portText);
    }
    const sl::ProxyProperty p = service::Proxy2ProxyPropertyAdapter(sample());
    EXPECT_EQ(p.mLogin.mData.getUserAndDomain(), "CORP\\proxy-user");
    EXPECT_EQ(p.mLogin.mData.mPassword, "proxy-secret");
    EXPECT_EQ(p.mUserAgent, "agent/2");
    EXPECT_TRUE(p.mAuthentificationNeedsDomain);
}

TEST(ProxyAdaptersTest, PropertyToSettingsParts)
{
    // The port is text on the transport side and is read from its leading digits, so "3128x" gives
    // 3128.
    sl::ProxyProperty p(sl::ProxyAddress{"h", "3128x"}, sl::ProxyLogin("u", "d", "pw"));
    EXPECT_TRUE((service::ProxyProperty2ProxyAddrAdapter(p) == ProxySettings::Addr{"h", 3128}));
    // An empty port text yields a wholly empty address: the host "h" is dropped too.
    p.mAddress.mData.mProxyPort = "";
    EXPECT_TRUE((service::ProxyProperty2ProxyAddrAdapter(p) == ProxySettings::Addr{}));
    // The number is cut to 16 bits: 70000 - 65536 = 4464. Text without a leading digit gives port
    // 0 but, unlike empty text, keeps the host.
    EXPECT_TRUE((service::ProxyProperty2ProxyAddrAdapter(sl::ProxyAddress{"h", "70000"}) == ProxySettings::Addr{"h", 4464}));
    EXPECT_TRUE((service::ProxyProperty2ProxyAddrAdapter(sl::ProxyAddress{"h", "x1"}) == ProxySettings::Addr{"h", 0}));
    EXPECT_TRUE((service::ProxyProperty2ProxyLoginAdapter(p) == ProxySettings::Login{"u", "d", "pw"}));
}

TEST(ProxyAdaptersTest, OffroadAndConnectionModes)
{
    EXPECT_TRUE(service::ConnectionMode2OffroadFlag(sl::MODI_FOR_HTTP));
    EXPECT_FALSE(service::ConnectionMode2OffroadFlag(sl::ALL_CONNECTION_MODI));
    // One HTTP mode alone does not set the flag; it takes the HTTP set as a whole.
    EXPECT_FALSE(service::ConnectionMode2OffroadFlag(sl::HTTP_GET));
    EXPECT_EQ(service::OffroadFlag2ConnectionMode(true), sl::MODI_FOR_HTTP);
    EXPECT_EQ(service::OffroadFlag2ConnectionMode(false), sl::ALL_CONNECTION_MODI);
}

TEST(ProxyAdaptersTest, RouteToSettings)
{
    sl::Route route;
    route.mMode = sl::ALL_CONNECTION_MODI;
    route.mProxy = sl::ProxyProperty(sl::ProxyAddress{"proxy.lan", "3128"}, sl::ProxyLogin("u", "d", "pw"));
    route.mProxy.mUserAgent = "agent/3";
    route.mProxy.mAuthentificationNeedsDomain = true;

    ProxySettings s = service::Route2ProxyAdapter(route);
    EXPECT_TRUE((s.addr == ProxySettings::Addr{"proxy.lan", 3128}));
    EXPECT_TRUE((s.login == ProxySettings::Login{"u", "d", "pw"}));
    EXPECT_EQ(s.behaviour.userAgent, "agent/3");
    EXPECT_TRUE(s.behaviour.authenticationNeedsDomain);
    EXPECT_FALSE(s.behaviour.offroad);
    EXPECT_FALSE(s.autodetect); // HAS_PROXY: the proxy is known

    // The route adapter follows the address adapter's rule: without a port text the host is
    // dropped. The port stays empty for the cases below, which look only at the two flags.
    route.mProxy.mAddress.mData.mProxyPort = "";
    EXPECT_TRUE((service::Route2ProxyAdapter(route).addr == ProxySettings::Addr{}));

    // Offroad exactly for the HTTP modes; autodetect for all five modes with an unknown proxy.
    struct Case {
        sl::CONNECTION_MODI modes;
        sl::PROXY_PROPERTIES behaviour;
        bool offroad;
        bool autodetect;
    };
    // Autodetect needs both the full set of modes and a proxy whose state is not known; the value
    // 6 counts as unknown here. NO_PROXY with all modes, or an unknown proxy with only the
    // indirect modes, leaves it off.
    for (const Case& c : {Case{sl::MODI_FOR_HTTP, sl::UNKNOWN_PROPERTIES, true, false},
                          Case{sl::ALL_CONNECTION_MODI, sl::UNKNOWN_PROPERTIES, false, true},
                          Case{sl::ALL_CONNECTION_MODI, static_cast<sl::PROXY_PROPERTIES>(6), false, true},
                          Case{sl::ALL_CONNECTION_MODI, sl::NO_PROXY, false, false},
                          Case{sl::ALL_INDIRECT_MODI, sl::UNKNOWN_PROPERTIES, false, false}}) {
        route.mMode = c.modes;
        route.mProxy.mBehaviour = c.behaviour;
        const ProxySettings r = service::Route2ProxyAdapter(route);
        EXPECT_EQ(r.behaviour.offroad, c.offroad) << c.modes << " " << c.behaviour;
        EXPECT_EQ(r.autodetect, c.autodetect) << c.modes << " " << c.behaviour;
    }
}
