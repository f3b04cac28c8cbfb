#include "transport/detection/ProxyProperty.h"

#include "log/FullLog.h"

#include <ostream>

namespace sl {

const char* const ProxyProperty::cDefaultUserAgent =
    "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR 3.0.4506.2152; "
    ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0";

const hx::EnumNameTable& ProxyProperty::cProxyBehaviour = PROXY_BEHAVIOUR();

ProxyProperty::ProxyProperty() : IExternizable(hx::Empty()), mUserAgent(cDefaultUserAgent) {}

ProxyProperty::ProxyProperty(const ProxyAddress& address, const ProxyLogin& login)
    : IExternizable(hx::Empty()),
      mAddress(address),
      mLogin(login),
      mBehaviour(!address.mProxyAddress.empty() && !address.mProxyPort.empty() ? HAS_PROXY : UNKNOWN_PROPERTIES),
      mUserAgent(cDefaultUserAgent)
{
}

ProxyProperty::ProxyProperty(const ProxyProperty& other)
    : hx::delegate::CallBack(), hx::threading::ReaderWriterLockable(), IExternizable(hx::Empty())
{
    copyValues(other);
}

ProxyProperty& ProxyProperty::operator=(const ProxyProperty& other)
{
    if (this != &other)
        copyValues(other);
    return *this;
}

ProxyProperty::~ProxyProperty() = default;

void ProxyProperty::copyValues(const ProxyProperty& other)
{
    mAddress.mData = other.mAddress.mData;
    mLogin.mData = other.mLogin.mData;
    mBehaviour = other.mBehaviour;
    mAuthType = other.mAuthType;
    mAuthentificationNeedsDomain = other.mAuthentificationNeedsDomain;
    mIgnoreSSLServerCert = other.mIgnoreSSLServerCert;
    mUserAgent = other.mUserAgent;
}

bool ProxyProperty::equals(const ProxyProperty& other) const
{
    return hasBehaviour(UNKNOWN_PROPERTIES) == other.hasBehaviour(UNKNOWN_PROPERTIES)
        && mAddress.mData.equals(other.mAddress.mData) && mLogin.mData.equals(other.mLogin.mData)
        && mAuthType == other.mAuthType && mAuthentificationNeedsDomain == other.mAuthentificationNeedsDomain
        && mUserAgent == other.mUserAgent;
}

void ProxyProperty::describe(ClassDescription<ProxyProperty>& c)
{
    c.base<IExternizable>();
    c.behaviour(cDataBehaviour);
    c.property("mLogin", &ProxyProperty::mLogin);
    c.property("mAddress", &ProxyProperty::mAddress);
    c.property("mUserAgent", &ProxyProperty::mUserAgent);
    c.property("mBehaviour", &ProxyProperty::mBehaviour);
    c.property("mAuthentificationNeedsDomain", &ProxyProperty::mAuthentificationNeedsDomain);
    c.property("mIgnoreSSLServerCert", &ProxyProperty::mIgnoreSSLServerCert);
    c.enumConstant<NO_PROXY>("NO_PROXY");
    c.enumConstant<UNKNOWN_PROPERTIES>("UNKNOWN_PROPERTIES");
    c.enumConstant<HAS_PROXY>("HAS_PROXY");
    c.enumConstant<VALIDATES_SSL>("VALIDATES_SSL");
    c.enumConstant<VALIDATES_HTML>("VALIDATES_HTML");
    c.enumConstant<DOES_CACHING>("DOES_CACHING");
    c.enumConstant<ADDR_FROM_SCRIPT>("ADDR_FROM_SCRIPT");
}

std::ostream& operator<<(std::ostream& os, const ProxyProperty& proxy)
{
    os << hx::tab << " Address     : " << proxy.mAddress.mData.asString() << "\n";
    os << hx::tab << " Behaviour   : " << proxy.mBehaviour << "\n";
    os << hx::tab << " Auth        : " << proxy.mAuthType << "\n";
    os << hx::tab << " AuthNeedDom : " << (proxy.mAuthentificationNeedsDomain ? 1 : 0) << "\n";
    os << hx::tab << " IgnoreCert  : " << (proxy.mIgnoreSSLServerCert ? 1 : 0) << "\n";
    os << hx::tab << " User Agent  : " << proxy.mUserAgent << "\n";
    os << hx::tab << " Info        : " << proxy.mInfo;
    return os;
}

} // namespace sl
