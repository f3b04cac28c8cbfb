#include "transport/Channels/Socks5ClientLayer.h"

#include "transport/Channels/Socks5Messages.h"
#include "transport/Url.h"

#include <vector>

namespace sl {

Socks5ClientLayer* Socks5ClientLayer::create(const Url& target, const std::string& user, const std::string& password)
{
    auto* layer = new Socks5ClientLayer;
    layer->init(target, user, password);
    return layer;
}

void Socks5ClientLayer::init(const Url& target, const std::string& user, const std::string& password)
{
    mTargetHost = target.getServer();
    mTargetPort = target.getPortAsInt();
    mUser = user;
    mPassword = password;
}

bool Socks5ClientLayer::isInitialized() const
{
    return !mTargetHost.empty() && mTargetPort != 0;
}

uint64_t Socks5ClientLayer::getExpectedLen() const
{
    switch (mSubState) {
    case SOCKS_WAIT_METHOD:
    case SOCKS_WAIT_AUTH:
        return Socks5Messages::kShortReplyLength;
    case SOCKS_WAIT_CONNECT:
        return Socks5Messages::kConnectReplyHeadLength;
    case SOCKS_WAIT_CONNECT_ADDRESS:
        return mConnectReplyLength - Socks5Messages::kConnectReplyHeadLength;
    default:
        return 0;
    }
}

void Socks5ClientLayer::startHandshake()
{
    HandshakeLayerBase::startHandshake();
    send(Socks5Messages::createAuthMethodsMessage(!mUser.empty()));
    set(SOCKS_WAIT_METHOD);
}

void Socks5ClientLayer::continueHandshake()
{
    // Several replies may already be buffered: take them one after the other.
    while (!is(SOCKS_CONNECTED)) {
        const uint64_t expected = getExpectedLen();
        hx::mem::MemoryAtomList reply;
        if (read(expected, &reply) != hx::NoError)
            return; // not all there yet
        std::vector<unsigned char> bytes(expected);
        reply.pop_front(bytes.data(), static_cast<uint32_t>(expected));
        if (const hx::ErrorID failure = takeReply(bytes.data())) {
            abortHandshake(failure);
            return;
        }
    }
    finishHandshake(hx::NoError);
}

hx::ErrorID Socks5ClientLayer::takeReply(const unsigned char* reply)
{
    switch (mSubState) {
    case SOCKS_WAIT_METHOD:
        switch (Socks5Messages::parseAuthMethodReply(reply)) {
        case Socks5Messages::MethodChoice::UserPassword:
            send(Socks5Messages::createAuthCredentialsMessage(mUser, mPassword));
            set(SOCKS_WAIT_AUTH);
            return hx::NoError;
        case Socks5Messages::MethodChoice::NoAuthentication:
            return sendConnect() ? hx::NoError : hx::sl_UnsupportedProtocol;
        case Socks5Messages::MethodChoice::Refused:
            return hx::sl_UnsupportedProtocol;
        }
        return hx::sl_UnsupportedProtocol;
    case SOCKS_WAIT_AUTH:
        if (!Socks5Messages::parseAuthReply(reply))
            return hx::sl_UnsupportedProtocol;
        return sendConnect() ? hx::NoError : hx::sl_UnsupportedProtocol;
    case SOCKS_WAIT_CONNECT: {
        const Socks5Messages::ConnectReplyHead head = Socks5Messages::parseConnectReply(reply);
        if (head.result != hx::NoError)
            return head.result;
        mConnectReplyLength = head.replyLength;
        set(SOCKS_WAIT_CONNECT_ADDRESS);
        return hx::NoError;
    }
    case SOCKS_WAIT_CONNECT_ADDRESS:
        set(SOCKS_CONNECTED); // the bound address is not used
        return hx::NoError;
    default:
        return hx::sl_WrongState;
    }
}

bool Socks5ClientLayer::sendConnect()
{
    std::string request;
    if (!Socks5Messages::createConnectMessage(mTargetHost, mTargetPort, request))
        return false;
    send(request);
    set(SOCKS_WAIT_CONNECT);
    return true;
}

} // namespace sl
