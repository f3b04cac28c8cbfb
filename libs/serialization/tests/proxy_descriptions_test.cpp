// Proxy addresses, logins and descriptions: comparison, copying, the log form without
// credentials, the enumeration names and the reflected form in both encodings. Routes and the
// result of a route detection.
#include "log/FullLog.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/detection/Routes2Server.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace sl;

namespace {

template <class E> std::string printed(E value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

ProxyProperty sampleProxy()
{
    ProxyProperty proxy(ProxyAddress{"proxy.example", "3128"}, ProxyLogin("user", "DOM", "secret-pass"));
    proxy.mAuthType = AUTH_NTLM;
    proxy.mAuthentificationNeedsDomain = true;
    proxy.mIgnoreSSLServerCert = true;
    proxy.mUserAgent = "agent/1";
    proxy.mInfo = "found by detection";
    return proxy;
}

} // namespace

TEST(ProxyEnumsTest, PrintsBareNamesAndUnknownIds)
{
    EXPECT_EQ(printed(MODI_FOR_HTTPS), "MODI_FOR_HTTPS");
    EXPECT_EQ(printed(ALL_CONNECTION_MODI), "ALL_CONNECTION_MODI");
    EXPECT_EQ(printed(static_cast<CONNECTION_MODI>(3)), "unknown CONNECTION_MODI id (3)");
    EXPECT_EQ(printed(static_cast<PROXY_PROPERTIES>(HAS_PROXY | ADDR_FROM_SCRIPT)), "unknown PROXY_PROPERTIES id (68)");
    EXPECT_EQ(printed(AUTH_NTLM_SSPI), "AUTH_NTLM_SSPI");
    EXPECT_EQ(printed(static_cast<AUTH_TYPE>(9)), "unknown AUTH_TYPE id (9)");
    EXPECT_EQ(CONNECTION_MODI2String().size(), 12u);
    EXPECT_EQ(PROXY_BEHAVIOUR().size(), 7u);
    EXPECT_EQ(AUTH_TYPE2String().size(), 7u);
}

TEST(ProxyEnumsTest, ReadsNamesAndKeepsTheValueOnUnknownOrQualifiedWords)
{
    struct Case {
        const char* text;
        bool ok;
        CONNECTION_MODI expected;
    };
    for (const Case& c : {Case{"HTTP_POST", true, HTTP_POST}, Case{"MODI_FOR_ZOZ", true, MODI_FOR_ZOZ},
                          Case{"sl::HTTP_POST", false, PROXY_SSL}, Case{"http_post", false, PROXY_SSL},
                          Case{"", false, PROXY_SSL}}) {
        std::istringstream is(c.text);
        CONNECTION_MODI mode = PROXY_SSL;
        is >> mode;
        EXPECT_EQ(!is.fail(), c.ok) << c.text;
        EXPECT_EQ(mode, c.expected) << c.text;
    }
    std::istringstream auth("AUTH_DIGEST");
    AUTH_TYPE type = AUTH_UNKNOWN;
    auth >> type;
    EXPECT_EQ(type, AUTH_DIGEST);
}

TEST(ProxyValuesTest, AddressAndLoginTexts)
{
    EXPECT_EQ((ProxyAddress{"h", ""}.asString()), "h:");
    EXPECT_EQ((ProxyAddress{"h", "80"}.asString()), "h:80");
    ProxyLogin login("u", "d", "p");
    EXPECT_EQ(login.mLogin, "u");
    EXPECT_EQ(login.mDomain, "d");
    EXPECT_EQ(login.mPassword, "p");
    EXPECT_EQ(login.getUserAndDomain(), "d\\u");
    EXPECT_EQ(ProxyLogin("", "D", "").getUserAndDomain(), "D\\");
    EXPECT_EQ(ProxyLogin("u", "", "").getUserAndDomain(), "u");
    const char* none = nullptr;
    EXPECT_TRUE(ProxyLogin(none, "d", none).equals(ProxyLogin("", "d", "")));
}

TEST(ProxyPropertyTest, ConstructionSetsBehaviourFromAddress)
{
    EXPECT_EQ(ProxyProperty().mBehaviour, UNKNOWN_PROPERTIES);
    EXPECT_EQ(ProxyProperty().mUserAgent.size(), 170u);
    EXPECT_EQ(ProxyProperty(ProxyAddress{"h", "8080"}, ProxyLogin()).mBehaviour, HAS_PROXY);
    EXPECT_EQ(ProxyProperty(ProxyAddress{"h", ""}, ProxyLogin()).mBehaviour, UNKNOWN_PROPERTIES);
    EXPECT_EQ(ProxyProperty(ProxyAddress{"", "8080"}, ProxyLogin()).mBehaviour, UNKNOWN_PROPERTIES);
}

TEST(ProxyPropertyTest, EqualityIgnoresCertificateFlagInfoAndBehaviourBitsOtherThanUnknown)
{
    const ProxyProperty base = sampleProxy();
    ProxyProperty other = base;
    other.mIgnoreSSLServerCert = !base.mIgnoreSSLServerCert;
    other.mInfo = "something else";
    other.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | ADDR_FROM_SCRIPT);
    EXPECT_TRUE(base.equals(other));

    auto differs = [&](auto change) {
        ProxyProperty changed = base;
        change(changed);
        return !base.equals(changed);
    };
    EXPECT_TRUE(differs([](ProxyProperty& p) { p.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | UNKNOWN_PROPERTIES); }));
    EXPECT_TRUE(differs([](ProxyProperty& p) { p.mAddress.mData.mProxyPort = "3129"; }));
    EXPECT_TRUE(differs([](ProxyProperty& p) { p.mLogin.mData.mPassword = "other"; }));
    EXPECT_TRUE(differs([](ProxyProperty& p) { p.mAuthType = AUTH_BASIC; }));
    EXPECT_TRUE(differs([](ProxyProperty& p) { p.mAuthentificationNeedsDomain = false; }));
    EXPECT_TRUE(differs([](ProxyProperty& p) { p.mUserAgent = "x"; }));
}

TEST(ProxyPropertyTest, CopyEmptiesInfoAndAssignmentKeepsTheTargets)
{
    const ProxyProperty source = sampleProxy();
    ProxyProperty copy(source);
    EXPECT_TRUE(copy.mInfo.empty());
    EXPECT_TRUE(copy.equals(source));
    EXPECT_EQ(copy.mIgnoreSSLServerCert, source.mIgnoreSSLServerCert);

    ProxyProperty target;
    target.mInfo = "mine";
    target = source;
    EXPECT_EQ(target.mInfo, "mine");
    EXPECT_TRUE(target.equals(source));
}

TEST(ProxyPropertyTest, LogFormShowsNoCredentials)
{
    const std::string text = printed(sampleProxy());
    EXPECT_EQ(text, " Address     : proxy.example:3128\n"
                    " Behaviour   : HAS_PROXY\n"
                    " Auth        : AUTH_NTLM\n"
                    " AuthNeedDom : 1\n"
                    " IgnoreCert  : 1\n"
                    " User Agent  : agent/1\n"
                    " Info        : found by detection");
    EXPECT_EQ(text.find("secret-pass"), std::string::npos);
    EXPECT_EQ(text.find("user"), std::string::npos);
}

// The proxy description and its two wrappers are remotable classes with the data role.
TEST(ProxyPropertyTest, ReflectedRecordsDeriveFromTheRemotableBaseAndListTheirPropertiesInOrder)
{
    struct Case {
        const TypeInfo* record;
        const char* name;
        const char* properties;
    };
    const Case cases[] = {
        {ProxyProperty::getStaticTypeInfo(), "sl::ProxyProperty",
         "mLogin mAddress mUserAgent mBehaviour mAuthentificationNeedsDomain mIgnoreSSLServerCert NO_PROXY "
         "UNKNOWN_PROPERTIES HAS_PROXY VALIDATES_SSL VALIDATES_HTML DOES_CACHING ADDR_FROM_SCRIPT "},
        {SerializeAbleProxyAddress::getStaticTypeInfo(), "sl::SerializeAbleProxyAddress",
         "mData_mProxyAddress mData_mProxyPort "},
        {SerializeAbleProxyLogin::getStaticTypeInfo(), "sl::SerializeAbleProxyLogin",
         "mData_mLogin mData_mPassword mData_mDomain "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.record, nullptr);
        EXPECT_EQ(c.record->GetScope() + "::" + c.record->GetTypeName(), c.name);
        ASSERT_NE(c.record->GetBaseClass(), nullptr);
        EXPECT_EQ(c.record->GetBaseClass(), IExternizable::getStaticTypeInfo());
        EXPECT_EQ(c.record->GetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT), 64u);
        std::ostringstream names;
        for (const auto* property : c.record->GetProperties())
            names << property->GetName() << " ";
        EXPECT_EQ(names.str(), c.properties);
    }
}

namespace {

struct XmlRoundTrip {
    static void run(const ProxyProperty& source, ProxyProperty& target)
    {
        XmlMessage writer;
        source.serialize(writer);
        SmartPtr<SerialScatterGather> package = writer.GetBinaryPackage();
        XmlMessage reader;
        reader.Initialize(*package, SmartPtr<TypeRepository>());
        target.deserialize(reader);
    }
};

struct JsonRoundTrip {
    static void run(const ProxyProperty& source, ProxyProperty& target)
    {
        JsonMessage writer;
        source.serialize(writer);
        const std::string text = writer.asCompactString();
        EXPECT_EQ(text.find("mInfo"), std::string::npos);
        JsonMessage reader;
        reader.reset(text);
        target.deserialize(reader);
    }
};

template <class Codec> void expectRoundTrip()
{
    const ProxyProperty source = sampleProxy();
    ProxyProperty target;
    Codec::run(source, target);
    EXPECT_EQ(target.mAddress.mData.asString(), "proxy.example:3128");
    EXPECT_TRUE(target.mLogin.mData.equals(source.mLogin.mData));
    EXPECT_EQ(target.mBehaviour, HAS_PROXY);
    EXPECT_TRUE(target.mAuthentificationNeedsDomain);
    EXPECT_TRUE(target.mIgnoreSSLServerCert);
    EXPECT_EQ(target.mUserAgent, "agent/1");
    // Not part of the serialized form.
    EXPECT_EQ(target.mAuthType, AUTH_UNKNOWN);
    EXPECT_TRUE(target.mInfo.empty());
}

} // namespace

TEST(ProxyPropertyTest, RoundTripsThroughXml)
{
    expectRoundTrip<XmlRoundTrip>();
}

TEST(ProxyPropertyTest, RoundTripsThroughJson)
{
    expectRoundTrip<JsonRoundTrip>();
}

TEST(RouteTest, LogFormIndentsTheProxyAndShowsNoCredentials)
{
    Route route;
    route.mUrl = Url("https://user:url-secret@server.example:4711/path");
    route.mMode = MODI_FOR_HTTPS;
    route.mProxy = sampleProxy();
    route.mLastError = hx::sl_CannotResolveRoute;
    const std::string text = printed(route);
    EXPECT_EQ(text, "Route : \n"
                    "      URL : https://server.example:4711/path\n"
                    "     Mode : MODI_FOR_HTTPS\n"
                    "    Proxy :      Address     : proxy.example:3128\n"
                    "     Behaviour   : HAS_PROXY\n"
                    "     Auth        : AUTH_NTLM\n"
                    "     AuthNeedDom : 1\n"
                    "     IgnoreCert  : 1\n"
                    "     User Agent  : agent/1\n"
                    "     Info        : \n"
                    "LastError : sl_CannotResolveRoute");
    for (const char* secret : {"url-secret", "secret-pass", "user"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // The indentation is back where it was.
    EXPECT_EQ(printed(hx::tab), "");
}

TEST(RouteTest, CopiesTreatTheProxyInfoLikeTheProxyDescription)
{
    Route source(hx::sl_CannotResolveRoute);
    EXPECT_EQ(source.mMode, UNDEFINED_MODE);
    EXPECT_TRUE(source.mProxy.equals(ProxyProperty()));
    source.mProxy.mInfo = "source info";

    const Route copy(source);
    EXPECT_TRUE(copy.mProxy.mInfo.empty());
    EXPECT_EQ(copy.mLastError, hx::sl_CannotResolveRoute);

    Route target;
    target.mProxy.mInfo = "target info";
    target = source;
    EXPECT_EQ(target.mProxy.mInfo, "target info");
    EXPECT_EQ(target.mLastError, hx::sl_CannotResolveRoute);
}

TEST(RouteTest, FirstUsableRouteSkipsFailedOnes)
{
    Routes2Server routes;
    EXPECT_EQ(routes.firstUsableRoute(), nullptr);
    routes.mRoutes.emplace_back(hx::sl_CannotResolveRoute);
    EXPECT_EQ(routes.firstUsableRoute(), nullptr);
    routes.mRoutes.emplace_back();
    routes.mRoutes.back().mMode = HTTP_GET;
    routes.mRoutes.emplace_back();
    routes.mRoutes.back().mMode = PROXY_SSL;
    ASSERT_NE(routes.firstUsableRoute(), nullptr);
    EXPECT_EQ(routes.firstUsableRoute()->mMode, HTTP_GET);
}
