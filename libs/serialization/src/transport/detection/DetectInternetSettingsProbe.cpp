// The HTTP probe of the route detection: HTTPS, then HTTP POST and GET of "detect.cgi",
// directly or through a proxy, each one libcurl easy transfer through the detection's curl
// wrapper.

#include "transport/detection/DetectInternetSettings.h"

#include "transport/CACertStore.h"
#include "transport/Url.h"
#include "log/PrintableText.h"
#include "tools/AsciiCase.h"
#include "transport/detection/private/DetectionLog.h"

#include <algorithm>
#include <cstdlib>

namespace sl {

namespace {

constexpr const char* cExpectedAnswer = "OK";
constexpr const char* cPostBody = "detect=1";
constexpr size_t cSchemeStart = 20; // "proxy-authenticate: "

std::string httpsProbeUrl(const Url& url)
{
    return "https://" + url.getServer() + ":443/detect.cgi";
}

std::string httpProbeUrl(const Url& url)
{
    return "http://" + url.getServer() + ":80/detect.cgi";
}

long curlAuthMask(AUTH_TYPE type)
{
    switch (type) {
    case AUTH_BASIC:
        return CURLAUTH_BASIC;
    case AUTH_NTLM:
    case AUTH_NTLM_SSPI:
        return CURLAUTH_NTLM;
    case AUTH_DIGEST:
        return CURLAUTH_DIGEST;
    default:
        return CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;
    }
}

bool isSecureMode(CONNECTION_MODI mode)
{
    return mode == DIRECT_SSL || mode == PROXY_SSL;
}

bool contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// A login of any method takes at most three 407s within one request: the request without it,
// NTLM's first step, and the refusal of a wrong password. A proxy asking for NTLM, whose steps
// need one connection, that closes after each 407 gets the first step on a new connection again
// and again from libcurl.
constexpr unsigned cMostProxyRefusals = 3;

// The status line of a 407 answer, "HTTP/1.1 407 ...".
bool isProxyRefusal(const std::string& lowerLine)
{
    const size_t blank = lowerLine.find(' ');
    return lowerLine.rfind("http/", 0) == 0 && blank != std::string::npos &&
           lowerLine.compare(blank + 1, 3, "407") == 0;
}

} // namespace

hx::ErrorID DetectInternetSettings::checkForHTTPConnection(const Url& url, ProxyProperty& proxy, CONNECTION_MODI& modes)
{
    hx::ErrorID result = hx::sl_UnknownNetworkProperties;
    if (modes & MODI_FOR_HTTPS) {
        const CONNECTION_MODI mode =
            proxy.hasBehaviour(HAS_PROXY) && !proxy.hasBehaviour(UNKNOWN_PROPERTIES) ? PROXY_SSL : DIRECT_SSL;
        result = checkHTTPConnectionMode(httpsProbeUrl(url), proxy, mode, cExpectedAnswer);
        if (result == hx::sl_WrongProxyCredentials)
            return result;
        if (result == hx::NoError) {
            modes = mode;
            return result;
        }
    }
    if (modes & HTTP_POST) {
        result = checkHTTPConnectionMode(httpProbeUrl(url), proxy, HTTP_POST, cExpectedAnswer);
        if (result == hx::NoError) {
            modes = HTTP_POST;
            return result;
        }
    }
    if ((modes & HTTP_GET) && result != hx::NoError && result != hx::sl_WrongProxyCredentials) {
        result = checkHTTPConnectionMode(httpProbeUrl(url), proxy, HTTP_GET, cExpectedAnswer);
        if (result == hx::NoError)
            modes = HTTP_GET;
    }
    return result;
}

hx::ErrorID DetectInternetSettings::checkHTTPConnectionMode(const std::string& url, ProxyProperty& proxy,
                                                            CONNECTION_MODI mode, const std::string& expected)
{
    const ProxyLogin& login = proxy.mLogin.mData;
    const bool useLogin = !login.mLogin.empty();
    if (useLogin)
        DETECTION_LOG() << " using proxy login : " << login.mLogin << " at domain: " << login.mDomain
                        << " with password: (omitted for security reasons)";
    hx::ErrorID result = prepareAndStartCurlRequest(url, proxy, mode, useLogin, login.getUserAndDomain(),
                                                    login.mPassword, expected);
    // Told the scheme is Basic, libcurl sends the login with the first request, which the proxy
    // then answers before it hangs up.
    if (mLoginUnanswered && proxy.mAuthType == AUTH_BASIC) {
        DETECTION_LOG() << " the proxy hung up before it answered the login -> once more with Basic";
        result = prepareAndStartCurlRequest(url, proxy, mode, useLogin, login.getUserAndDomain(), login.mPassword,
                                            expected);
    }
    if ((proxy.mAuthType == AUTH_NTLM && result == hx::sl_WrongProxyCredentials) ||
        (mode == PROXY_SSL && result != hx::NoError)) {
        DETECTION_LOG() << " Auth required and NTLM method -> try SSPI ... ";
        result = prepareAndStartCurlRequest(url, proxy, mode, true, "", "", expected);
        if (result == hx::NoError) {
            DETECTION_LOG() << " NTLM SSPI was successful. ";
            proxy.mAuthType = AUTH_NTLM_SSPI;
        }
    }
    return result;
}

hx::ErrorID DetectInternetSettings::prepareAndStartCurlRequest(const std::string& url, ProxyProperty& proxy,
                                                               CONNECTION_MODI mode, bool useLogin,
                                                               const std::string& user, const std::string& password,
                                                               const std::string& expected)
{
    mLoginUnanswered = false;
    if (mCancelled)
        return hx::hx_UserCanceldAction;
    mCurl->CURL_EASY_INIT();
    setSpecialCurlOptions(url, proxy, mode);
    curl_slist* headers = nullptr;
    hx::ErrorID result = hx::sl_InvalidServerCertificate;
    if (setDefaultCurlOptions(headers, proxy.mIgnoreSSLServerCert, isSecureMode(mode))) {
        mLoginAfterChallenge = useLogin && curlAuthMask(proxy.mAuthType) != CURLAUTH_BASIC;
        if (useLogin) {
            mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYAUTH, curlAuthMask(proxy.mAuthType));
            DETECTION_LOG() << " set proxyUserPasswordDomain : (omitted for security reasons)";
            // libcurl percent-decodes the proxy login it is given: escaped, a '%' in it reaches
            // the proxy as typed.
            const std::string escapedUser = escapeString(user), escapedPassword = escapeString(password);
            mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYUSERNAME, escapedUser.c_str());
            mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYPASSWORD, escapedPassword.c_str());
        }
        result = doCurlRequest(expected, proxy);
        if (result == hx::NoError && answeredByAnotherHost(url))
            result = hx::sl_DataContentError;
    }
    mCurl->CURL_SLIST_FREE_ALL(headers);
    mCurl->CURL_EASY_CLEANUP();
    return result;
}

void DetectInternetSettings::setSpecialCurlOptions(const std::string& url, const ProxyProperty& proxy,
                                                   CONNECTION_MODI mode)
{
    DETECTION_LOG() << " set CURL target url : " << url;
    mCurl->CURL_EASY_SETOPT(CURLOPT_URL, url.c_str());
    if (!proxy.hasBehaviour(NO_PROXY)) {
        const ProxyAddress& address = proxy.mAddress.mData;
        DETECTION_LOG() << " set CURL proxy : " << address.mProxyAddress << ":" << address.mProxyPort;
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXY, address.mProxyAddress.c_str());
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYPORT, static_cast<long>(std::atoi(address.mProxyPort.c_str())));
        // The proxy probed is the one the route would use, whatever hosts no_proxy exempts.
        mCurl->CURL_EASY_SETOPT(CURLOPT_NOPROXY, "");
    } else {
        // Direct means direct: libcurl would otherwise take a proxy from the environment.
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXY, "");
    }
    DETECTION_LOG() << " set CURL user agent : " << proxy.mUserAgent;
    mCurl->CURL_EASY_SETOPT(CURLOPT_USERAGENT, proxy.mUserAgent.c_str());
    if (isSecureMode(mode)) {
        mCurl->CURL_EASY_SETOPT(CURLOPT_HTTPPROXYTUNNEL, 1L);
    } else if (mode == HTTP_POST) {
        // A string constant outlives the transfer.
        mCurl->CURL_EASY_SETOPT(CURLOPT_POSTFIELDS, cPostBody);
        DETECTION_LOG() << " set CURL post data : " << cPostBody;
    }
}

bool DetectInternetSettings::setDefaultCurlOptions(curl_slist*& headers, bool ignoreCertificate, bool secure)
{
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOSIGNAL, 1L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEFUNCTION, reinterpret_cast<const void*>(&write_data));
    mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEDATA, this);
    mCurl->CURL_EASY_SETOPT(CURLOPT_HEADERFUNCTION, reinterpret_cast<const void*>(&write_header));
    mCurl->CURL_EASY_SETOPT(CURLOPT_HEADERDATA, this);
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOPROGRESS, 0L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_XFERINFOFUNCTION, reinterpret_cast<const void*>(&transfer_progress));
    mCurl->CURL_EASY_SETOPT(CURLOPT_XFERINFODATA, this);
    mCurl->CURL_EASY_SETOPT(CURLOPT_TIMEOUT, 10L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_CONNECTTIMEOUT, 4L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_FOLLOWLOCATION, 1L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_MAXREDIRS, cMostRedirects);
    std::string caFile;
    if (ignoreCertificate) {
        mCurl->CURL_EASY_SETOPT(CURLOPT_SSL_VERIFYHOST, 0L);
        mCurl->CURL_EASY_SETOPT(CURLOPT_SSL_VERIFYPEER, 0L);
    } else if (CACertStore::getCAFileName(caFile)) {
        DETECTION_LOG() << " activate SSL_VERIFYPEER - caFileName : " << caFile;
        mCurl->CURL_EASY_SETOPT(CURLOPT_SSL_VERIFYPEER, 1L);
        mCurl->CURL_EASY_SETOPT(CURLOPT_CAINFO, caFile.c_str());
        mCurl->CURL_EASY_SETOPT(CURLOPT_SSL_VERIFYHOST, 2L);
    } else if (secure) {
        // Without a CA file the server cannot be verified, and an unverified answer proves nothing.
        DETECTION_LOG() << " no CA file - the server certificate cannot be checked";
        return false;
    }
    mCurl->CURL_EASY_SETOPT(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    headers = mCurl->CURL_SLIST_APPEND(headers, "Expect:");
    headers = mCurl->CURL_SLIST_APPEND(headers, "Connection: close");
    mCurl->CURL_EASY_SETOPT(CURLOPT_HTTPHEADER, headers);
    return true;
}

hx::ErrorID DetectInternetSettings::doCurlRequest(const std::string& expected, ProxyProperty& proxy)
{
    mResponseBody.clear();
    mProxyInfo.clear();
    mBodyTooLong = false;
    mProxyRefusals = 0;
    const CURLcode code = mCurl->CURL_EASY_PERFORM();
    long connectCode = 0;
    if (code != CURLE_OK && mCurl->CURL_EASY_GETINFO(CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK) {
        // libcurl fails a tunnel whose CONNECT the proxy refused; a 407 is the proxy's
        // authentication request all the same, and some proxies refuse a login with 401.
        if (connectCode == 407 && proxyHungUpBeforeTheLogin(code)) {
            DETECTION_LOG() << "Curl perform error: " << code << " - the proxy hung up after its 407, before the login";
            long offered = 0;
            if (mCurl->CURL_EASY_GETINFO(CURLINFO_PROXYAUTH_AVAIL, &offered) == CURLE_OK)
                setProxyAuthType(proxy, offered);
            mLoginUnanswered = true;
            return hx::sl_GeneralException;
        }
        if (connectCode == 407) {
            DETECTION_LOG() << "Curl perform error: " << code << " - CONNECT answered with 407";
            const hx::ErrorID result = judgeAnswer(connectCode, expected, proxy);
            proxy.mInfo = mProxyInfo;
            return result;
        }
        if (connectCode == 401) {
            DETECTION_LOG() << "Curl perform error: " << code << " - the proxy refused the login (401 on CONNECT)";
            return hx::sl_WrongProxyCredentials;
        }
    }
    if (code == CURLE_WRITE_ERROR && mProxyRefusals > cMostProxyRefusals) {
        DETECTION_LOG() << "the proxy refused the login again and again, closing each connection";
        const hx::ErrorID result = judgeAnswer(407, expected, proxy);
        proxy.mInfo = mProxyInfo;
        return result;
    }
    if (code != CURLE_OK) {
        DETECTION_LOG() << "Curl perform error: " << code << " - " << curl_easy_strerror(code);
        switch (static_cast<int>(code)) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            return hx::sl_ConnectionRefused;
        case 51: // the peer's certificate or fingerprint was not accepted (older libcurl)
        case 60: // the certificate could not be verified against the CA file
            proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(proxy.mBehaviour | VALIDATES_SSL);
            return hx::sl_InvalidServerCertificate;
        case CURLE_ABORTED_BY_CALLBACK:
            return hx::hx_UserCanceldAction;
        case CURLE_WRITE_ERROR:
            if (mBodyTooLong) {
                DETECTION_LOG() << "answer body longer than " << cMaxResponseBody << " bytes";
                return hx::sl_DataContentError;
            }
            return hx::sl_GeneralException;
        default:
            return hx::sl_GeneralException;
        }
    }
    char* contentType = nullptr;
    if (mCurl->CURL_EASY_GETINFO(CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        DETECTION_LOG() << "We received Content-Type: " << hx::printableText(contentType);
    long responseCode = 0;
    const CURLcode infoCode = mCurl->CURL_EASY_GETINFO(CURLINFO_RESPONSE_CODE, &responseCode);
    if (infoCode != CURLE_OK) {
        DETECTION_LOG() << "problem getting response code ... Error " << infoCode;
        return hx::sl_GeneralException;
    }
    DETECTION_LOG() << "HTTP Response Code: " << responseCode;
    const hx::ErrorID result = judgeAnswer(responseCode, expected, proxy);
    proxy.mInfo = mProxyInfo;
    return result;
}

// A followed redirect may end at another host, as a captive portal sends every page to its
// login page: what that host answers says nothing about the server.
bool DetectInternetSettings::answeredByAnotherHost(const std::string& url)
{
    char* effective = nullptr;
    if (mCurl->CURL_EASY_GETINFO(CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective ||
        Url::namesTheSameHost(Url(effective), Url(url)))
        return false;
    DETECTION_LOG() << "the answer came from another host: " << hx::printableText(effective);
    return true;
}

// A proxy that closes its connection after a 407 without saying so (an HTTP/1.0 proxy does)
// leaves libcurl sending the login on the closed connection: when the login was to follow the
// proxy's challenge, one 407 answered the request without it.
bool DetectInternetSettings::proxyHungUpBeforeTheLogin(CURLcode code) const
{
    const bool hungUp = code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING;
    return hungUp && mLoginAfterChallenge && mProxyRefusals < 2;
}

hx::ErrorID DetectInternetSettings::judgeAnswer(long code, const std::string& expected, ProxyProperty& proxy)
{
    long offered = 0;
    if (code == 200 || code == 404) {
        if (mCurl->CURL_EASY_GETINFO(CURLINFO_PROXYAUTH_AVAIL, &offered) == CURLE_OK &&
            (offered > 0 || proxy.mAuthType == AUTH_UNKNOWN))
            setProxyAuthType(proxy, offered);
        if (!proxy.mAuthentificationNeedsDomain)
            proxy.mLogin.mData.mDomain.clear();
        return expected.empty() || mResponseBody.find(expected) != std::string::npos ? hx::NoError
                                                                                    : hx::sl_DataContentError;
    }
    if (code == 407) {
        DETECTION_LOG() << "Received proxy authentification request.";
        hx::ErrorID result = hx::sl_UnsupportedProxyAuthType;
        if (mCurl->CURL_EASY_GETINFO(CURLINFO_PROXYAUTH_AVAIL, &offered) == CURLE_OK) {
            setProxyAuthType(proxy, offered);
            result = proxy.mAuthType == AUTH_NOT_SUPPORTED ? hx::sl_UnsupportedProxyAuthType
                                                           : hx::sl_WrongProxyCredentials;
        }
        if (!proxy.mAuthentificationNeedsDomain)
            proxy.mLogin.mData.mDomain.clear();
        return result;
    }
    DETECTION_LOG() << "another resp code";
    return hx::sl_DataContentError;
}

size_t DetectInternetSettings::write_data(char* data, size_t size, size_t count, void* user)
{
    auto* self = static_cast<DetectInternetSettings*>(user);
    const size_t length = size * count;
    if (self->mResponseBody.size() + length > cMaxResponseBody) {
        self->mBodyTooLong = true;
        return 0; // libcurl ends the transfer with a write error
    }
    self->mResponseBody.append(data, length);
    return length;
}

size_t DetectInternetSettings::write_header(char* data, size_t size, size_t count, void* user)
{
    auto* self = static_cast<DetectInternetSettings*>(user);
    const size_t length = size * count;
    const std::string line(data, length);
    // Header names and schemes do not depend on case; the locale's tolower would keep 'I' under a
    // Turkish one.
    const std::string lower = hx::tools::asciiLower(line);
    if (isProxyRefusal(lower) && ++self->mProxyRefusals > cMostProxyRefusals)
        return 0; // ends the transfer: the proxy's refusal is its answer
    std::string fragment;
    if (contains(lower, "proxy-agent") && !self->agent_done) {
        fragment = line;
        self->agent_done = true;
    }
    if (contains(lower, "proxy-authenticate:")) {
        const bool ntlm = contains(lower, "ntlm"), kerberos = contains(lower, "kerberos");
        const bool negotiate = contains(lower, "negotiate"), basic = contains(lower, "basic");
        bool* mark = nullptr;
        bool take = true;
        if (ntlm && !self->ntlm_done)
            mark = &self->ntlm_done;
        else if (kerberos && !self->keberos_done)
            mark = &self->keberos_done;
        else if (negotiate && !self->negotiate_done)
            mark = &self->negotiate_done;
        else if (basic && !self->basic_done)
            mark = &self->basic_done;
        else
            take = !ntlm && !kerberos && !negotiate && !basic;
        if (take) {
            const size_t limit = length > 3 ? std::min<size_t>(10, length - 3) : 0;
            fragment = length > cSchemeStart ? line.substr(cSchemeStart, limit) : std::string();
            if (mark)
                *mark = true;
        }
    }
    if (contains(lower, "via:") && !self->via_done) {
        fragment = line;
        self->via_done = true;
    }
    if (!fragment.empty()) {
        if (self->mProxyInfo.empty())
            self->mProxyInfo = "ProxyInfo: ";
        self->mProxyInfo += fragment + " , ";
    }
    return length;
}

int DetectInternetSettings::transfer_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<DetectInternetSettings*>(user)->mCancelled ? 1 : 0;
}

void DetectInternetSettings::setProxyAuthType(ProxyProperty& proxy, long mask)
{
    proxy.mAuthentificationNeedsDomain = false;
    if (mask & CURLAUTH_NTLM) {
        proxy.mAuthType = AUTH_NTLM;
        proxy.mAuthentificationNeedsDomain = true;
    } else if (mask & CURLAUTH_BASIC) {
        proxy.mAuthType = AUTH_BASIC;
    } else if (mask & CURLAUTH_DIGEST) {
        proxy.mAuthType = AUTH_DIGEST;
    } else {
        proxy.mAuthType = mask != 0 ? AUTH_NOT_SUPPORTED : AUTH_NONE;
    }
    DETECTION_LOG() << "Authavailable long : 0x" << std::hex << mask << std::dec;
    DETECTION_LOG() << "choose " << proxy.mAuthType << " authentication method";
}

} // namespace sl
