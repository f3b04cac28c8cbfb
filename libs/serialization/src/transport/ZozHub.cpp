// The ZOZ hub: joining, holding and parting the remote-access channels of one RPC server.

#include "transport/ZozHub.h"

#include "ControlFlow.h"
#include "rpc/RPC_Server.h"
#include "threading/Threads.h"

namespace sl {

ZozHub::ZozHub(RPC_Server& server)
{
    init(server);
}

ZozHub::~ZozHub()
{
    hx::debug::traceControlFlow(cTraceDestructor, this);
    hx::delegate::CallBack::disconnect_all();
    exit();
}

void ZozHub::init(RPC_Server& server)
{
    hx::debug::traceControlFlow(cTraceInit, this);
    mRpcServer = &server;
    mHub = &server;
}

void ZozHub::init(SourceSinkConnector& hub)
{
    mHub = &hub;
}

bool ZozHub::holds(const SourceSinkConnector* channel) const
{
    return mAttached.count(const_cast<SourceSinkConnector*>(channel)) > 0;
}

void ZozHub::add(const SmartPtr<SourceSinkConnector>& channel)
{
    hx::debug::traceControlFlow(cTraceAdd, this);
    if (!channel)
        return;
    SourceSinkConnector* raw = channel.get();
    mAttached.emplace(raw, channel);
    const hx::threading::ThreadObj* owner = ownerThread();
    raw->getClosedEvent().connect(this, &ZozHub::remove,
                                  owner ? owner->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>());
    SourceSinkConnector::connect(*mHub, *raw);
    // A channel that closed before it was attached never stays.
    if (!raw->isConnected())
        remove(raw);
}

void ZozHub::remove(SourceSinkConnector* channel)
{
    part(channel);
}

void ZozHub::part(SourceSinkConnector* channel)
{
    hx::debug::traceControlFlow(cTraceRemoveChannel, this);
    if (channel) {
        // A channel let go before its close may close and go later: that close, queued for this
        // thread, must not come back here with the freed channel.
        channel->getClosedEvent().disconnect(this);
        SourceSinkConnector::disconnect(*mHub, *channel);
    }
    // Dropped last: the hub's reference may be the channel's last one.
    const auto found = mAttached.find(channel);
    if (found == mAttached.end())
        return;
    SmartPtr<SourceSinkConnector> held = std::move(found->second);
    mAttached.erase(found);
}

void ZozHub::closeAndRemoveAll(hx::ErrorID reason)
{
    hx::debug::traceControlFlow(cTraceCloseAll, this);
    hx::delegate::CallBack::disconnect_all();
    while (!mAttached.empty()) {
        SmartPtr<SourceSinkConnector> channel = mAttached.begin()->second;
        channel->close(reason);
        part(channel.get());
    }
}

void ZozHub::exit()
{
    hx::debug::traceControlFlow(cTraceExit, this);
    closeAndRemoveAll(hx::hx_Quit);
}

} // namespace sl
