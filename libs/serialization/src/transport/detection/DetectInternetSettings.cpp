#include "transport/detection/DetectInternetSettings.h"

#include "transport/UrlParser.h"
#include "transport/detection/private/DetectionLog.h"

namespace sl {

namespace {

bool worksWithoutProxy(const ProxyProperty& proxy)
{
    return proxy.hasBehaviour(NO_PROXY) || proxy.hasBehaviour(UNKNOWN_PROPERTIES);
}

bool isKnownProxy(const ProxyProperty& proxy)
{
    return proxy.hasBehaviour(HAS_PROXY) && !proxy.hasBehaviour(UNKNOWN_PROPERTIES);
}

Route makeRoute(const std::string& urlText, CONNECTION_MODI mode, const ProxyProperty& proxy, hx::ErrorID error)
{
    Route route(error);
    route.mUrl = Url(urlText);
    route.mMode = mode;
    route.mProxy = proxy;
    return route;
}

// scheme "://" address ":" port of the URL: a direct route names the server by its number.
std::string numericUrlText(const Url& url, const std::string& address)
{
    return url.getSchemeText() + "://" + address + ":" + url.getPort();
}

CONNECTION_MODI without(CONNECTION_MODI modes, CONNECTION_MODI bit)
{
    return static_cast<CONNECTION_MODI>(modes & ~bit);
}

hx::ErrorID finalError(hx::ErrorID error)
{
    switch (error) {
    case hx::sl_DisconnectByUser:
    case hx::sl_NotConnectedToInternet:
    case hx::sl_WrongProxyCredentials:
    case hx::hx_UserCanceldAction:
        return error;
    default:
        return hx::sl_UnknownNetworkProperties;
    }
}

} // namespace

SmartPtr<DetectionInterface> DetectInternetSettings::create()
{
    return SmartPtr<DetectionInterface>(new DetectInternetSettings);
}

DetectInternetSettings::DetectInternetSettings()
    : mCurl(CurlInterface::createCurlWrapper(4)), mSocket(SocketInterface::createSocketWrapper()),
      mOsSpecific(OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper())
{
}

DetectInternetSettings::~DetectInternetSettings()
{
    disconnect_all();
}

Route DetectInternetSettings::detect(const Route& route)
{
    // mCancelled is not cleared here: the manager calls detect several times for one job, and
    // a cancel that arrives between two of them must still end the job.
    if (route.mLastError != hx::NoError) {
        // A route that already failed comes back as it is: nothing to probe for.
        DETECTION_LOG() << " route to evaluate is not valid.";
        return route;
    }
    DETECTION_LOG() << " start detection of : " << route.mUrl.toString();
    DETECTION_LOG() << " route to evaluate : " << route;
    Route working = route;
    if (!checkInternetConnectionState()) {
        DETECTION_LOG() << " checkInternetConnectionState returned false.";
        working.mLastError = hx::sl_NotConnectedToInternet;
        return working;
    }
    using Stage = Route (DetectInternetSettings::*)(Route&);
    for (Stage stage : {&DetectInternetSettings::tryDirectDirectionMode, &DetectInternetSettings::tryAllDirectDirectionModi,
                        &DetectInternetSettings::tryAllIndirectDirectionModi}) {
        if (mCancelled)
            return getCancelledRoute(route);
        working = (this->*stage)(working);
        if (working.mLastError == hx::NoError)
            return working;
    }
    if (mCancelled)
        return getCancelledRoute(route);
    working.mLastError = finalError(working.mLastError);
    DETECTION_LOG() << " result route : " << working;
    return working;
}

void DetectInternetSettings::cancel()
{
    DETECTION_LOG() << "DetectInternetSettings::cancel() is called.";
    mCancelled = true;
}

void DetectInternetSettings::checkRoute(Route& route)
{
    if (route.mMode & ALL_INDIRECT_MODI)
        return;
    std::string address;
    if (resolveDNSName(route.mUrl.getServer(), address))
        route.mUrl = Url(numericUrlText(route.mUrl, address));
}

Route DetectInternetSettings::getCancelledRoute(const Route& route)
{
    DETECTION_LOG() << " cancelled route requested.";
    Route cancelled = route;
    cancelled.mLastError = hx::hx_UserCanceldAction;
    return cancelled;
}

bool DetectInternetSettings::checkInternetConnectionState()
{
    using Os = OsSpecificDetectInternetSettingsInterface;
    unsigned long flags = 0;
    const bool ok = mOsSpecific->GetInternetConnectionState(flags);
    DETECTION_LOG() << "InternetGetConnectedState returned : " << (ok ? "true" : "false");
    const std::pair<const char*, unsigned long> lines[] = {
        {"INTERNET_CONNECTION_CONFIGURED :  ", Os::cConfigured}, {"INTERNET_CONNECTION_LAN        :  ", Os::cLan},
        {"INTERNET_CONNECTION_MODEM      :  ", Os::cModem},      {"INTERNET_CONNECTION_OFFLINE    :  ", Os::cOffline},
        {"INTERNET_CONNECTION_PROXY      :  ", Os::cProxy},      {"INTERNET_RAS_INSTALLED         :  ", Os::cRasInstalled},
    };
    for (const auto& line : lines)
        DETECTION_LOG() << line.first << ((flags & line.second) ? 1 : 0);
    if (!ok && (flags & Os::cModem)) {
        mOsSpecific->DialUpInternet();
        return mOsSpecific->GetInternetConnectionState(flags);
    }
    return ok;
}

Route DetectInternetSettings::tryDirectDirectionMode(Route& route)
{
    Route result = route;
    if (!(route.mMode & DIRECT_CONNECTION) || !worksWithoutProxy(route.mProxy)) {
        result.mLastError = hx::sl_UnknownNetworkProperties;
        return result;
    }
    DETECTION_LOG() << " tryDirectDirectionMode - try ro find direct connection";
    std::string address;
    if (route.mUrl.getScheme() == URL_SCHEME_ZOZ && checkForDirectConnection(route, address)) {
        result = makeRoute(numericUrlText(route.mUrl, address), DIRECT_CONNECTION, ProxyProperty(), hx::NoError);
    } else {
        route.mMode = without(route.mMode, DIRECT_CONNECTION);
        result = makeRoute(route.mUrl.toString(), route.mMode, route.mProxy, hx::sl_NoDirectConnectionPossible);
    }
    DETECTION_LOG() << " tryDirectDirectionMode - result : " << result.mLastError;
    return result;
}

Route DetectInternetSettings::tryAllDirectDirectionModi(Route& route)
{
    Route result = route;
    if (!(route.mMode & ALL_DIRECT_MODI) || !worksWithoutProxy(route.mProxy)) {
        result.mLastError = hx::sl_UnknownNetworkProperties;
        return result;
    }
    DETECTION_LOG() << " tryDirectDirectionMode - try ro find direct HTTP mode connection";
    ProxyProperty probe;
    probe.mBehaviour = NO_PROXY;
    probe.mIgnoreSSLServerCert = route.mProxy.mIgnoreSSLServerCert;
    probe.mUserAgent = route.mProxy.mUserAgent;
    CONNECTION_MODI modes = route.mMode;
    hx::ErrorID error = checkForHTTPConnection(route.mUrl, probe, modes);
    if (error == hx::sl_InvalidServerCertificate) {
        route.mMode = without(route.mMode, DIRECT_SSL);
        modes = route.mMode;
    } else if (error != hx::NoError && error != hx::sl_WrongProxyCredentials) {
        probe.mBehaviour = UNKNOWN_PROPERTIES;
        route.mMode = without(route.mMode, DIRECT_SSL);
        modes = route.mMode;
        error = route.mProxy.hasBehaviour(NO_PROXY) ? hx::sl_NoDirectConnectionPossible : hx::sl_UnknownNetworkProperties;
    }
    std::string urlText = route.mUrl.toString();
    std::string address;
    if (error == hx::NoError && (modes & DIRECT_SSL) && resolveDNSName(route.mUrl.getServer(), address))
        urlText = numericUrlText(route.mUrl, address);
    result = makeRoute(urlText, modes, probe, error);
    DETECTION_LOG() << " tryAllDirectDirectionModi - result : " << error;
    return result;
}

Route DetectInternetSettings::tryAllIndirectDirectionModi(Route& route)
{
    Route result = route;
    if (!(route.mMode & ALL_INDIRECT_MODI) || route.mProxy.hasBehaviour(NO_PROXY)) {
        result.mLastError = hx::sl_UnknownNetworkProperties;
        return result;
    }
    ProxyProperty probe;
    probe.mIgnoreSSLServerCert = route.mProxy.mIgnoreSSLServerCert;
    CONNECTION_MODI modes = route.mMode;
    const ProxyAddress& given = route.mProxy.mAddress.mData;
    if (isKnownProxy(route.mProxy) && !given.mProxyAddress.empty() && !given.mProxyPort.empty()) {
        probe = route.mProxy;
        const hx::ErrorID error = checkForHTTPConnection(route.mUrl, probe, modes);
        result = makeRoute(route.mUrl.toString(), modes, probe, error);
    } else if (findProxy(route.mUrl.getServer(), probe)) {
        const hx::ErrorID error = checkForHTTPConnection(route.mUrl, probe, modes);
        result = makeRoute(route.mUrl.toString(), modes, probe, error);
    } else {
        result = makeRoute(route.mUrl.toString(), UNDEFINED_MODE, probe, hx::sl_UnknownNetworkProperties);
    }
    DETECTION_LOG() << " tryAllIndirectDirectionModi - result : " << result.mLastError;
    return result;
}

bool DetectInternetSettings::findProxy(const std::string& host, ProxyProperty& proxy)
{
    std::string proxyHost, proxyPort, user, password, domain;
    bool fromScript = false;
    bool found = false;
    if (mOsSpecific->getPACFileLocationFromRegistry(nullptr)) {
        DETECTION_LOG() << " found PAC loaction in registry - try PAC";
        if (mOsSpecific->findProxyByPac(host.c_str(), proxyHost, proxyPort)) {
            DETECTION_LOG() << " findProxyByPac succeeded ";
            found = fromScript = true;
        }
    }
    if (!found) {
        DETECTION_LOG() << " try to get proxy from Os Settings.";
        found = mOsSpecific->detectProxyFromOsSettings(proxyHost, proxyPort, user, password);
    }
    if (!found) {
        DETECTION_LOG() << " no proxy found in OS settings - try PAC";
        if (!mOsSpecific->findProxyByPac(host.c_str(), proxyHost, proxyPort))
            return false;
        DETECTION_LOG() << " findProxyByPac succeeded ";
        fromScript = true;
    }
    DETECTION_LOG() << "found Proxy - IP:" << proxyHost << " Port:" << proxyPort;
    std::string currentUser, currentDomain;
    if (mOsSpecific->GetCurrentUserAndDomain(currentUser, currentDomain) && !currentDomain.empty())
        domain = currentDomain;
    proxy.mAddress.mData = ProxyAddress{proxyHost, proxyPort};
    proxy.mLogin.mData.mDomain = domain;
    proxy.mLogin.mData.mLogin = user;
    proxy.mLogin.mData.mPassword = password;
    proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(fromScript ? HAS_PROXY | ADDR_FROM_SCRIPT : HAS_PROXY);
    return true;
}

bool DetectInternetSettings::doesSupportAuthType(AUTH_TYPE type)
{
    return type != AUTH_NOT_SUPPORTED;
}

bool DetectInternetSettings::isInvalidProtocol(URL_SCHEME scheme)
{
    return scheme != URL_SCHEME_HTTP && scheme != URL_SCHEME_HTTPS && scheme != URL_SCHEME_ZOZ;
}

hx::ErrorID evualateError(hx::ErrorID first, hx::ErrorID second)
{
    if (first != hx::NoError)
        return first;
    return second == hx::NoError ? hx::NoError : finalError(second);
}

} // namespace sl
