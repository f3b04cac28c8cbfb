// The HTTP probe with a scripted curl object on the creator stack: the requests it makes, the
// NTLM and SSPI retries, what it learns of the proxy, and the header scan.

#include "transport/CACertStore.h"
#include "transport/CurlInterface.h"
#include "transport/detection/DetectInternetSettings.h"

#include "support/CompiledLocale.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace sl;

namespace {

struct Answer {
    CURLcode code = CURLE_OK;
    long status = 200;
    long offered = 0; // CURLINFO_PROXYAUTH_AVAIL
    std::string body = "OK";
    std::vector<std::string> headerLines;
};

struct Sent {
    std::string url;
    std::string user;
    bool post = false;
    bool proxySet = false;
    std::string proxy;
    std::optional<std::string> noProxy;
};

std::vector<Answer> gAnswers;
std::vector<Sent> gSent;

class ScriptedCurl : public CurlInterface {
public:
    CURL* CURL_EASY_INIT() override
    {
        mSent = Sent();
        return reinterpret_cast<CURL*>(this);
    }
    CURLcode CURL_EASY_SETOPT(CURLoption option, const void* value) override
    {
        const char* text = static_cast<const char*>(value);
        switch (option) {
        case CURLOPT_URL:
            mSent.url = text;
            break;
        case CURLOPT_PROXYUSERNAME:
            mSent.user = text;
            break;
        case CURLOPT_POSTFIELDS:
            mSent.post = true;
            break;
        case CURLOPT_PROXY:
            mSent.proxySet = true;
            mSent.proxy = text;
            break;
        case CURLOPT_NOPROXY:
            mSent.noProxy = text;
            break;
        case CURLOPT_WRITEFUNCTION:
            mWrite = reinterpret_cast<curl_write_callback>(const_cast<void*>(value));
            break;
        case CURLOPT_HEADERFUNCTION:
            mHeader = reinterpret_cast<curl_write_callback>(const_cast<void*>(value));
            break;
        case CURLOPT_WRITEDATA:
        case CURLOPT_HEADERDATA:
            mUser = const_cast<void*>(value);
            break;
        default:
            break;
        }
        return CURLE_OK;
    }
    CURLcode CURL_EASY_SETOPT(CURLoption, long) override { return CURLE_OK; }
    CURLcode CURL_EASY_PERFORM() override
    {
        gSent.push_back(mSent);
        mAnswer = gAnswers.at(std::min(gSent.size(), gAnswers.size()) - 1);
        for (std::string line : mAnswer.headerLines)
            mHeader(line.data(), 1, line.size(), mUser);
        std::string body = mAnswer.body;
        if (mAnswer.code == CURLE_OK)
            mWrite(body.data(), 1, body.size(), mUser);
        return mAnswer.code;
    }
    CURLcode CURL_EASY_GETINFO(CURLINFO info, void* target) override
    {
        if (info == CURLINFO_RESPONSE_CODE)
            *static_cast<long*>(target) = mAnswer.status;
        else if (info == CURLINFO_PROXYAUTH_AVAIL)
            *static_cast<long*>(target) = mAnswer.offered;
        else if (info == CURLINFO_CONTENT_TYPE)
            *static_cast<char**>(target) = nullptr;
        else
            return CURLE_UNKNOWN_OPTION;
        return CURLE_OK;
    }
    curl_slist* CURL_SLIST_APPEND(curl_slist* list, const char* text) override { return curl_slist_append(list, text); }
    void CURL_SLIST_FREE_ALL(curl_slist* list) override { curl_slist_free_all(list); }
    void CURL_EASY_CLEANUP() override {}
    bool needSshNetwork() override { return false; }

    static SmartPtr<CurlInterface> create() { return SmartPtr<CurlInterface>(new ScriptedCurl); }

private:
    Sent mSent;
    Answer mAnswer;
    curl_write_callback mWrite = nullptr;
    curl_write_callback mHeader = nullptr;
    void* mUser = nullptr;
};

Answer proxyRequest(long offered)
{
    Answer answer;
    answer.status = 407;
    answer.offered = offered;
    answer.body = "denied";
    return answer;
}

class DetectionProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CurlInterface::pushCreateCurlWrapperMethod(4, ScriptedCurl::create);
        detection = SmartPtr<DetectInternetSettings>(new DetectInternetSettings);
        gSent.clear();
        gAnswers = {Answer()};
    }
    // A verified probe wrote the CA store's file into the private temporary folder; no layer
    // release removes it here, and a later release of the manager library takes the folder
    // while the store still hands out the file's name.
    void TearDown() override
    {
        CurlInterface::popCreateCurlWrapperMethod(4);
        CACertStore::onShutdown(hx::LAYER_RELEASING);
    }

    static ProxyProperty ntlmProxy()
    {
        ProxyProperty proxy(ProxyAddress{"proxy.example", "8080"}, ProxyLogin("user", "DOMAIN", "secret"));
        proxy.mIgnoreSSLServerCert = true; // no CA file needed for the scripted answers
        return proxy;
    }

    SmartPtr<DetectInternetSettings> detection;
};

TEST_F(DetectionProbeTest, GetOnlyMakesOneRequestToPort80)
{
    ProxyProperty direct;
    direct.mBehaviour = NO_PROXY;
    CONNECTION_MODI modes = HTTP_GET;
    EXPECT_EQ(detection->checkForHTTPConnection(Url("zoz://server.example:5938"), direct, modes), hx::NoError);
    EXPECT_EQ(modes, HTTP_GET);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].url, "http://server.example:80/detect.cgi");
    EXPECT_FALSE(gSent[0].post);
    EXPECT_EQ(gSent[0].proxy, "") << "a direct probe takes no proxy from the environment";
    EXPECT_EQ(direct.mAuthType, AUTH_NONE);
}

TEST_F(DetectionProbeTest, RefusedNtlmLoginIsRetriedWithSspi)
{
    gAnswers = {proxyRequest(CURLAUTH_NTLM), Answer()};
    ProxyProperty proxy = ntlmProxy();
    proxy.mAuthType = AUTH_NTLM;
    CONNECTION_MODI modes = MODI_FOR_HTTPS;
    EXPECT_EQ(detection->checkForHTTPConnection(Url("https://server.example"), proxy, modes), hx::NoError);
    EXPECT_EQ(modes, PROXY_SSL);
    EXPECT_EQ(proxy.mAuthType, AUTH_NTLM_SSPI);
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[0].user, "DOMAIN%5Cuser") << "libcurl reads the login percent-escaped";
    EXPECT_EQ(gSent[1].user, "") << "the second try uses the logged-on user's credentials";
    EXPECT_EQ(gSent[0].proxy, "proxy.example");
    EXPECT_EQ(gSent[0].noProxy, "") << "no host is exempt from the proxy the route names";
    EXPECT_TRUE(proxy.mAuthentificationNeedsDomain);
    EXPECT_EQ(proxy.mLogin.mData.mDomain, "DOMAIN");
}

TEST_F(DetectionProbeTest, RefusedHttpsThroughAProxyStopsBeforeHttp)
{
    gAnswers = {proxyRequest(CURLAUTH_BASIC)};
    ProxyProperty proxy = ntlmProxy();
    CONNECTION_MODI modes = ALL_INDIRECT_MODI;
    EXPECT_EQ(detection->checkForHTTPConnection(Url("https://server.example"), proxy, modes),
              hx::sl_WrongProxyCredentials);
    EXPECT_EQ(modes, ALL_INDIRECT_MODI);
    EXPECT_EQ(gSent.size(), 2u) << "the HTTPS request and its second try, no POST or GET";
    EXPECT_EQ(proxy.mAuthType, AUTH_BASIC);
    EXPECT_EQ(proxy.mLogin.mData.mDomain, "") << "Basic needs no domain";
}

TEST_F(DetectionProbeTest, AnswersAndTransferFailuresTable)
{
    struct Case {
        Answer answer;
        hx::ErrorID expected;
    } cases[] = {
        {Answer{CURLE_OK, 404, 0, "OK here", {}}, hx::NoError},
        {Answer{CURLE_OK, 200, 0, "nothing", {}}, hx::sl_DataContentError},
        {Answer{CURLE_OK, 500, 0, "OK", {}}, hx::sl_DataContentError},
        {Answer{CURLE_OK, 407, CURLAUTH_NEGOTIATE, "", {}}, hx::sl_UnsupportedProxyAuthType},
        {Answer{CURLE_COULDNT_CONNECT, 0, 0, "", {}}, hx::sl_ConnectionRefused},
        {Answer{CURLE_OPERATION_TIMEDOUT, 0, 0, "", {}}, hx::sl_ConnectionRefused},
        {Answer{CURLE_PEER_FAILED_VERIFICATION, 0, 0, "", {}}, hx::sl_InvalidServerCertificate},
        {Answer{CURLE_SEND_ERROR, 0, 0, "", {}}, hx::sl_GeneralException},
    };
    for (const Case& c : cases) {
        gAnswers = {c.answer};
        gSent.clear();
        ProxyProperty direct;
        direct.mBehaviour = NO_PROXY;
        CONNECTION_MODI modes = HTTP_POST;
        EXPECT_EQ(detection->checkForHTTPConnection(Url("http://server.example"), direct, modes), c.expected)
            << c.answer.status << " / " << c.answer.code;
        EXPECT_TRUE(gSent.at(0).post);
    }
}

TEST_F(DetectionProbeTest, AuthenticationSchemeTable)
{
    const std::pair<long, AUTH_TYPE> cases[] = {
        {CURLAUTH_NTLM | CURLAUTH_BASIC, AUTH_NTLM}, {CURLAUTH_BASIC, AUTH_BASIC}, {CURLAUTH_DIGEST, AUTH_DIGEST},
        {CURLAUTH_NEGOTIATE, AUTH_NOT_SUPPORTED},    {0, AUTH_NONE},
    };
    for (const auto& c : cases) {
        ProxyProperty proxy;
        proxy.mAuthentificationNeedsDomain = true;
        detection->setProxyAuthType(proxy, c.first);
        EXPECT_EQ(proxy.mAuthType, c.second) << c.first;
        EXPECT_EQ(proxy.mAuthentificationNeedsDomain, c.second == AUTH_NTLM) << c.first;
    }
}

TEST_F(DetectionProbeTest, HeaderScanRecordsSchemesAgentAndViaOnce)
{
    Answer answer;
    answer.offered = CURLAUTH_NTLM | CURLAUTH_BASIC;
    answer.headerLines = {"Proxy-Authenticate: NTLM\r\n", "Proxy-Authenticate: Basic realm=\"squid\"\r\n",
                          "Proxy-Authenticate: NTLM\r\n", "Via: 1.1 squid\r\n", "Proxy-Agent: tiny\r\n"};
    gAnswers = {answer};
    ProxyProperty proxy = ntlmProxy();
    CONNECTION_MODI modes = HTTP_GET;
    detection->checkForHTTPConnection(Url("http://server.example"), proxy, modes);
    EXPECT_EQ(proxy.mInfo, "ProxyInfo: NTLM\r\n , Basic real , Via: 1.1 squid\r\n , Proxy-Agent: tiny\r\n , ");
    // The marks last as long as the detection object: a second answer adds nothing new.
    detection->checkForHTTPConnection(Url("http://server.example"), proxy, modes);
    EXPECT_EQ(proxy.mInfo, "");
}

// Header names and schemes do not depend on case, in any locale the person runs the client
// under; a Turkish one does not lower-case 'I' as 'i'.
TEST_F(DetectionProbeTest, HeaderScanIgnoresCaseInEveryLocale)
{
    struct Case {
        std::vector<std::string> lines;
        std::string info;
    };
    const std::vector<Case> cases = {
        {{"PROXY-AUTHENTICATE: BASIC realm=\"x\"\r\n"}, "ProxyInfo: BASIC real , "},
        {{"proxy-authenticate: basic realm=\"x\"\r\n"}, "ProxyInfo: basic real , "},
        // A scheme is taken once, however it is written.
        {{"Proxy-Authenticate: NEGOTIATE\r\n", "PROXY-AUTHENTICATE: Negotiate\r\n"}, "ProxyInfo: NEGOTIATE\r , "},
        {{"PROXY-AUTHENTICATE: NTLM\r\n", "proxy-authenticate: ntlm\r\n"}, "ProxyInfo: NTLM\r\n , "},
        {{"VIA: 1.1 squid\r\n", "via: 1.1 other\r\n"}, "ProxyInfo: VIA: 1.1 squid\r\n , "},
        {{"vIa: 1.1 squid\r\n"}, "ProxyInfo: vIa: 1.1 squid\r\n , "},
    };
    const auto scan = [&cases](const char* locale) {
        for (const Case& c : cases) {
            DetectInternetSettings probe;
            for (std::string line : c.lines)
                DetectInternetSettings::write_header(line.data(), 1, line.size(), &probe);
            EXPECT_EQ(probe.proxyInfo(), c.info) << locale << ": " << c.lines.front();
        }
    };
    scan("C");
    const test_support::TurkishCaseLocale turkish;
    if (!turkish.active())
        GTEST_SKIP() << turkish.whyNot();
    scan("tr_TR.UTF-8");
}

} // namespace
