#include "middleware/common/NetworkErrorMapping.h"

#include <cstdint>

namespace service {

const std::map<QNetworkReply::NetworkError, hx::ErrorID> gQt2ErrorIdMap = {
    {QNetworkReply::NoError, hx::NoError},
    {QNetworkReply::ConnectionRefusedError, hx::sl_ConnectionRefused},
    {QNetworkReply::RemoteHostClosedError, hx::sl_ConnectionClosed},
    {QNetworkReply::HostNotFoundError, hx::sl_InvalidServerAddress},
    {QNetworkReply::TimeoutError, hx::sl_TimeOut},
    {QNetworkReply::OperationCanceledError, hx::hx_UserCanceldAction},
    {QNetworkReply::SslHandshakeFailedError, hx::sl_ConnectionRefused},
    {QNetworkReply::TemporaryNetworkFailureError, hx::sl_ConnectionRefused},
    {QNetworkReply::UnknownNetworkError, hx::hx_UnknownOsNetworkError},
    {QNetworkReply::ProxyConnectionRefusedError, hx::sl_ConnectionRefused},
    {QNetworkReply::ProxyConnectionClosedError, hx::sl_ConnectionClosedByProxy},
    {QNetworkReply::ProxyNotFoundError, hx::sl_InvalidServerAddress},
    {QNetworkReply::ProxyTimeoutError, hx::sl_TimeOut},
    {QNetworkReply::ProxyAuthenticationRequiredError, hx::sl_UnknownNetworkProperties},
    {QNetworkReply::UnknownProxyError, hx::sl_UnknownProxyType},
    {QNetworkReply::ContentAccessDenied, hx::hx_AccessDenied},
    {QNetworkReply::ContentOperationNotPermittedError, hx::hx_AccessDenied},
    {QNetworkReply::ContentNotFoundError, hx::sl_ServerNotFound},
    {QNetworkReply::AuthenticationRequiredError, hx::sl_UnknownNetworkProperties},
    {QNetworkReply::ContentReSendError, hx::melko_NotImplemented},
    {QNetworkReply::UnknownContentError, hx::sl_UnsupportedProtocol},
    {QNetworkReply::ProtocolUnknownError, hx::sl_UnsupportedProtocol},
    {QNetworkReply::ProtocolInvalidOperationError, hx::melko_InvalidHandle},
    {QNetworkReply::ProtocolFailure, hx::sl_UnsupportedProtocol},
};

hx::ErrorID getMelkoErrorId(QNetworkReply::NetworkError error)
{
    const auto it = gQt2ErrorIdMap.find(error);
    if (it != gQt2ErrorIdMap.end())
        return it->second;
    return static_cast<uint32_t>(error) < 400 ? hx::hx_UnknownOsNetworkError : hx::hx_UnknownOsError;
}

} // namespace service
