#pragma once
// The network channels attached to one RPC server for remote access over the ZOZ scheme: the
// remote-access endpoint makes one hub for its server and hands it every newly connected
// channel; the hub joins the channel to the server, holds it while it is open, and parts and
// drops it when it closes or when the hub exits.
//
// Threads: used on its owner thread (the constructing one); a channel's close reaches the hub
// there whatever thread the channel closes on. Lifetime: owned by its endpoint; the channels
// it holds live at least until it parts them, and the close of a channel parted before reaches
// the hub no more.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <map>

namespace sl {

class RPC_Server;
class SourceSinkConnector;

class ZozHub : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    // Trace slots of the operations in the control-flow table.
    static constexpr int cTraceInit = 50;
    static constexpr int cTraceDestructor = 51;
    static constexpr int cTraceExit = 52;
    static constexpr int cTraceAdd = 53;
    static constexpr int cTraceCloseAll = 54;
    static constexpr int cTraceRemoveChannel = 55;

    explicit ZozHub(RPC_Server& server);
    ~ZozHub() override;
    ZozHub(const ZozHub&) = delete;
    ZozHub& operator=(const ZozHub&) = delete;

    // The server becomes the hub channels join.
    void init(RPC_Server& server);
    // Channels join this connector instead.
    void init(SourceSinkConnector& hub);
    // Joins an open channel and holds it; a channel that is closed already is dropped again.
    void add(const SmartPtr<SourceSinkConnector>& channel);
    // Parts the channel and drops it.
    void remove(SourceSinkConnector* channel);
    // Closes, parts and drops every channel; their closes no longer reach the hub.
    void closeAndRemoveAll(hx::ErrorID reason);
    void exit();

    size_t attached() const { return mAttached.size(); }
    bool holds(const SourceSinkConnector* channel) const;

private:
    void part(SourceSinkConnector* channel);

    RPC_Server* mRpcServer = nullptr;
    SourceSinkConnector* mHub = nullptr;
    std::map<SourceSinkConnector*, SmartPtr<SourceSinkConnector>> mAttached;
};

} // namespace sl
