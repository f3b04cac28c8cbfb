#include "process/IPC_Factories.h"

#include "process/IPC_Addresses.h"
#include "threading/Posting.h"

#include <boost/bind/bind.hpp>

namespace service {

using namespace boost::placeholders;

IPC_ServerFactory::IPC_ServerFactory(const std::string& socketPath)
    : mBuilder(new sl::JSON_EndpointFactory), mRequested(socketPath), mSelf(std::make_shared<IPC_ServerFactory*>(this))
{
}

IPC_ServerFactory* IPC_ServerFactory::loopback(const std::string& token)
{
    auto* factory = new IPC_ServerFactory(std::string());
    factory->mToken = token;
    return factory;
}

IPC_ServerFactory::~IPC_ServerFactory()
{
    mSelf.reset();
}

void IPC_ServerFactory::operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    ++mAttempts;
    const std::weak_ptr<IPC_ServerFactory*> self = mSelf;
    if (!mToken.empty()) {
        mBuilder->listen(
            sl::Url("127.0.0.1", 0), boost::bind(&sl::JSON_EndpointFactory::createTcpIpStackWithToken, _1, _2, mToken),
            onChannel,
            [self](const sl::Url& address) {
                if (const auto factory = self.lock())
                    (*factory)->onStartListen(address.toStringAsIP());
            },
            onFailure);
        return;
    }
    mBuilder->listenLocal(
        mRequested, onChannel,
        [self](const std::string& path) {
            if (const auto factory = self.lock())
                (*factory)->onStartListen(path);
        },
        onFailure);
}

void IPC_ServerFactory::onStartListen(const std::string& path)
{
    if (path == mListening)
        return;
    mListening = path;
    if (mChanged)
        mChanged();
}

IPC_ClientFactory::IPC_ClientFactory(const std::string& socketPath)
    : mBuilder(new sl::JSON_EndpointFactory), mAddress(socketPath)
{
}

void IPC_ClientFactory::operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    ++mAttempts;
    if (!IPC_Addresses::isInsideFolder(mAddress)) {
        hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure] { onFailure(hx::sl_InvalidServerAddress); }));
        return;
    }
    mBuilder->connectLocal(mAddress, onChannel, onFailure);
}

} // namespace service
