#include "process/IPC_Factories.h"

#include "process/IPC_Addresses.h"
#include "threading/Posting.h"

namespace service {

IPC_ServerFactory::IPC_ServerFactory(const std::string& socketPath)
    : mBuilder(new sl::JSON_EndpointFactory), mRequested(socketPath), mSelf(std::make_shared<IPC_ServerFactory*>(this))
{
}

IPC_ServerFactory::~IPC_ServerFactory()
{
    mSelf.reset();
}

void IPC_ServerFactory::operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    ++mAttempts;
    const std::weak_ptr<IPC_ServerFactory*> self = mSelf;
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
