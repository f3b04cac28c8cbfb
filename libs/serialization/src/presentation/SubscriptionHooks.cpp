// The subscription bookkeeping of the remotable object: its own state towards its home, the
// rows of its subscribers, the remote methods that change them, the reactions to lost
// channels and homes, and the keep-alive pointer of the automatic life cycle. Timer messages
// are scheduled with the RPC server; their delivery belongs to the server's timer.

#include "presentation/IExternizable.h"

#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "rpc/RPC_Server.h"
#include "threading/Posting.h"
#include "time/Clock.h"

#include <algorithm>

namespace sl {

namespace {

using hx::delegate::comfort::WriteHold;

// A copy of one matrix row in a scratch set of the thread's pool; empty when the row is.
hx::StatBitArray* copyRow(StatBitArrayContext& scratch, const SubscribtionStateMatrix& matrix,
                          SubscribtionStateMatrix::PropertyKey row)
{
    // The callers hold the matrix mutex, since the count and the bits are read in two steps. The
    // returned set belongs to `scratch`, so the context has to outlive every use of the pointer;
    // callers declare it outside their locked block and send from the copy after the lock is gone.
    if (matrix.getSetPositions(row) == 0)
        return nullptr;
    hx::StatBitArray& set = scratch.acquire(static_cast<unsigned>(matrix.width()));
    set.AssignUnion(0, matrix.grid(), row, 1);
    return &set;
}

// Runs `work` on the object as a call that came in on `channel`, on the RPC server's work
// thread: posted there from any other thread, at once on it or when the server has none. The
// object is held until the call has run; a server that shuts down meanwhile runs nothing.
template <class Work> void runOnChannelsBehalf(IExternizable& object, int channel, const char* what, Work work)
{
    const SmartPtr<RPC_Server> server = object.getRpcServer();
    if (!server) {
        hx::FullLog(hx::LogError) << what << " of '" << object.getZozPath() << "' for channel " << channel
                                  << " without an RPC server is refused";
        return;
    }
    hx::smart_ptr::HoldAlive pin(&object);
    IExternizable* target = &object;
    auto call = [server, pin, target, channel, work] {
        RPC_Server::AccessRpcServerContext access(server);
        if (!access || target->isShutDown())
            return;
        // The channel must be in place as the caller before `work` runs: SubscribeRequest takes no
        // channel parameter and asks SerializationContext for it, just as it does for a request
        // that really came over the wire.
        RPC_ServerContext current(server, false);
        CallerChannelScope caller(channel);
        work(*target);
    };
    // A post that fails falls through to the direct call below, so the work then runs on the
    // calling thread instead of being lost.
    const SmartPtr<hx::threading::ThreadInfo>& thread = server->getWorkThread();
    if (thread && hx::threading::currentThreadInfo() != thread
        && hx::threading::post2thread(thread, hx::delegate::makeFunctorBox(call, thread)))
        return;
    call();
}

} // namespace

// Own state ---------------------------------------------------------------------------------

void IExternizable::setSubscribtionState(int32_t state, int homeChannel, bool propagate, hx::ErrorID error)
{
    int32_t old;
    {
        // State, home channel, time and error change together under both locks, so a reader that
        // holds them sees one consistent set. The hooks, the event and the children follow after
        // the block, with these locks released.
        WriteHold hold(*this);
        hx::threading::LockableGuard guard(&mSubscribtionStateMatrix);
        old = mSubscribtionState;
        mSubscribtionState = state;
        mHomeChannel = homeChannel;
        mStateChangeTime = hx::time::time_ms();
        mLastError = error;
    }
    // The hooks run only when the state value differs, while time, error and home channel are
    // written on each call. subscribe() relies on this: its second call with the same state
    // records the home channel without a second event or time-out message.
    if (old != state) {
        if (state & Subscribed) {
            onObjectHomeConnected();
            mSubscribtionChangedEvent(this);
        } else if (state & Unsubscribed) {
            onObjectHomeDisconnected(error);
            mSubscribtionChangedEvent(this);
        } else {
            // Neither Subscribed nor Unsubscribed is set here, so a subscription has just started.
            // The message makes onPrivateLocalMessageEvent end it if no answer arrives in time.
            scheduleLocalMessageEvent(hx::time::time_ms() + cSubscribeTimeOutMs,
                                      SmartPtr<LocalMessage>(new LocalMessage(cSubscribeTimeOutMessage)));
        }
    }
    // Only the two settled states go down to the children; a started subscription stays with this
    // object. The children lose the RootSubscription bit because they are subscribed through their
    // parent: Subscribed | RootSubscription here becomes plain Subscribed there.
    if ((state & (Unsubscribed | Subscribed)) && propagate)
        forEachLiveChild([&](IExternizable* child) {
            child->setSubscribtionState(state & ~RootSubscription, homeChannel, true, error);
        });
}

// Starts the object's own subscription, either at the given channel or, for a negative one, at a
// home the RPC server picks. NoError means that the request is under way, not that it was granted;
// the answer comes later through OnSubscribeResponse.
hx::ErrorID IExternizable::subscribe(int channel, const LifeCycleCfg& cfg)
{
    if (!(mSubscribtionState & Unsubscribed))
        return hx::sl_WrongState;
    if (!getRpcServer())
        return hx::sl_ServerNotFound;
    if (!(getWorkBehaviour() & (IS_PROXY | IS_CLIENT)))
        return hx::sl_InsufficientRights;
    // evualateAutoLifeCycleMode below may drop the automatic pointer, and mLastError is read after
    // it, so the object has to be held until the return.
    hx::smart_ptr::HoldAlive alive(this);
    subscribeChannelEvents(true);
    // The state turns to Subscribing before the request leaves, so that an answer or failure
    // arriving during the call meets a started subscription. The home channel stays -2 until it is
    // known.
    setSubscribtionState(Subscribing | RootSubscription, -2, true, hx::NoError);
    if (channel < 0)
        channel = callSubscribeRequestOverRpcServer(cfg);
    else
        callSubscribeRequest(AddressLabel(static_cast<int32_t>(channel)), hasOrIsClientRootSubscriber());
    // A negative channel means that no request reached a home, so there is no home to notify, only
    // subscribers. Otherwise the channel is recorded, but only while the state is still
    // Subscribing: an answer processed in the meantime must not be overwritten.
    if (channel < 0)
        onObjectHomeDisconnecting(channel == -3 ? hx::sl_NoDirectConnectionPossible : hx::sl_ServerNotFound, false,
                                  true);
    else if (mSubscribtionState & Subscribing)
        setSubscribtionState(Subscribing | RootSubscription, channel, true, hx::NoError);
    evualateAutoLifeCycleMode(false);
    return mLastError;
}

// Ends a granted subscription as well as one that still waits for its answer; both the home and
// the subscribers are told.
hx::ErrorID IExternizable::unsubscribe(hx::ErrorID reason)
{
    if (!getRpcServer())
        return hx::sl_ServerNotFound;
    if (mSubscribtionState & Unsubscribed)
        return hx::sl_WrongState;
    hx::smart_ptr::HoldAlive alive(this);
    onObjectHomeDisconnecting(reason, true, true);
    return hx::NoError;
}

void IExternizable::callSubscribeRequest(const AddressLabel& to, bool root)
{
    remoteInvoke(to, &IExternizable::SubscribeRequest, root);
}

int IExternizable::callSubscribeRequestOverRpcServer(const LifeCycleCfg& cfg)
{
    return mRpcServer->subscribe(this, cfg);
}

void IExternizable::callUpdateSubscribeStateRequest(bool root)
{
    remoteInvoke(AddressLabel(), &IExternizable::UpdateSubscribeStateRequest, root);
}

void IExternizable::callUnsubscribeRequest(hx::ErrorID reason)
{
    remoteInvoke(AddressLabel(), &IExternizable::UnsubscribeRequest, reason);
}

// Remote methods ----------------------------------------------------------------------------

void IExternizable::SubscribeRequest(bool root)
{
    const int caller = SerializationContext::GetCallerChannel();
    if (caller < 0) {
        hx::FullLog(hx::LogError) << "a subscription to '" << getZozPath() << "' without a caller channel is ignored";
        return;
    }
    // The refusal travels as an ordinary OnSubscribeResponse with an error, which makes the
    // receiver end its own subscription. No row has been touched yet, so there is nothing to undo.
    if (!acceptsSubscriber(caller)) {
        remoteInvoke(AddressLabel(static_cast<int32_t>(caller)), &IExternizable::OnSubscribeResponse,
                     hx::sl_InsufficientRights);
        return;
    }
    StatBitArrayContext scratch;
    // A set with just the caller in it, wide enough for its bit: caller 5 needs 6 columns.
    hx::StatBitArray& channel = scratch.acquire(static_cast<unsigned>(caller) + 1);
    channel.Set(caller, 0);
    hx::smart_ptr::HoldAlive alive(this);
    bool answerNow = false, subscribeUpstream = false, wasKnown = false, firstClientRoot = false;
    {
        WriteHold hold(*this);
        {
            hx::threading::LockableGuard guard(&mSubscribtionStateMatrix);
            // This has to be read before the caller is entered below, or every caller would look
            // known. A known caller gets no second copy of the object from here.
            wasKnown = mSubscribtionStateMatrix.isSet(caller, WeakRootSubscriber)
                       || mSubscribtionStateMatrix.isSet(caller, RootSubscriber);
            if (root) {
                // Tested before the Set, because afterwards the row is never empty. Only the first
                // client root changes what the home has to know.
                firstClientRoot = !mSubscribtionStateMatrix.hasClientRootSubscriber();
                mSubscribtionStateMatrix.Set(caller, ClientRootSubscriber);
            }
            // A new subscriber starts in the weak row; onSubscriberConnected moves it to the root
            // row once its channel is reported as connected.
            mSubscribtionStateMatrix.Set(caller, WeakRootSubscriber);
        }
        // The matrix lock is left first: the hooks, the home's update and the server's channel
        // events take the RPC server's lock, which comes before the matrix's.
        if (firstClientRoot)
            onClientsChangingSubscribtion(hx::NoError, true);
        evualateAutoLifeCycleMode(false);
        subscribeChannelEvents(true);
        // An object that is no proxy, or a proxy that is itself subscribed, has content to hand
        // out. A proxy that is still Subscribing takes neither branch: the caller waits in the
        // weak row until OnSubscribeResponse serves it.
        if (!(getWorkBehaviour() & IS_PROXY) || (mSubscribtionState & Subscribed)) {
            answerNow = true;
        } else if (mSubscribtionState & Unsubscribed) {
            // After a failure the home is asked again only when mSubscribeRetry has passed. With a
            // state change at 10000 and a retry time of 5000, a request at 12000 schedules a
            // message for 15000, while one at 16000 subscribes at once. Without an error there is
            // no waiting.
            const uint64_t retryAt = mStateChangeTime + mSubscribeRetry;
            subscribeUpstream = mLastError == hx::NoError || retryAt <= hx::time::time_ms();
            if (!subscribeUpstream)
                scheduleLifeCycleMessage(retryAt, cSubscribeRetryMessage);
        }
    }
    // Subscribing and sending wait until the write hold is released; the decisions were made under
    // it and kept in the two flags.
    if (subscribeUpstream)
        subscribe(-2, LifeCycleCfg());
    if (answerNow && !wasKnown)
        SynchronizeWaitingSubscribers(channel, 0);
    evualateAutoLifeCycleMode(false);
}

// Enters or removes the caller in the client-root row and leaves its other rows alone, so the
// channel stays a subscriber either way.
void IExternizable::UpdateSubscribeStateRequest(bool root)
{
    const int caller = SerializationContext::GetCallerChannel();
    if (caller < 0) {
        hx::FullLog(hx::LogError) << "a subscription change of '" << getZozPath()
                                  << "' without a caller channel is ignored";
        return;
    }
    // A channel that may not subscribe may not keep the object needed either.
    if (!acceptsSubscriber(caller))
        return;
    bool changed;
    {
        WriteHold hold(*this);
        const bool hadClientRoot = mSubscribtionStateMatrix.hasClientRootSubscriber();
        if (root)
            mSubscribtionStateMatrix.Set(caller, ClientRootSubscriber);
        else
            mSubscribtionStateMatrix.Reset(caller, ClientRootSubscriber);
        // What counts is whether the row as a whole became empty or non-empty. With channels 3 and
        // 5 in it, the loss of 3 changes nothing; the loss of 5 after that does.
        changed = hadClientRoot != mSubscribtionStateMatrix.hasClientRootSubscriber();
    }
    // Told after the hold, as a leaving subscriber's change is: the introspection service's
    // hook ends records, which leave the RPC server, and the server takes its own lock before
    // that service's.
    if (changed)
        onClientsChangingSubscribtion(hx::sl_RemovedLastClient, true);
}

void IExternizable::UnsubscribeRequest(hx::ErrorID reason)
{
    hx::smart_ptr::HoldAlive alive(this);
    // The caller asked for this itself, so it gets no message back; the object's home still learns
    // of it if the last client root is gone.
    onSubscriberDisconnecting(SerializationContext::GetCallerChannel(), reason, true, false);
}

void IExternizable::asyncSubscribe(int channel, bool root)
{
    runOnChannelsBehalf(*this, channel, "a subscription", [root](IExternizable& object) {
        object.SubscribeRequest(root);
    });
}

void IExternizable::asyncUnsubscribe(int channel, hx::ErrorID reason)
{
    runOnChannelsBehalf(*this, channel, "an unsubscription", [channel, reason](IExternizable& object) {
        // Unlike in UnsubscribeRequest, the channel did not ask for this, so it is told that its
        // subscription ended.
        object.onSubscriberDisconnecting(channel, reason, true, true);
    });
}

bool IExternizable::isFromHomeOrLocal(const char* method) const
{
    // A negative caller channel means that the call did not come in over a channel and is local;
    // it passes without a look at the home channel.
    const int caller = SerializationContext::GetCallerChannel();
    if (caller < 0 || caller == mHomeChannel)
        return true;
    hx::FullLog(hx::LogError) << "refused \"" << method << "\" from channel " << caller << " for '" << getZozPath()
                              << "' (home channel " << mHomeChannel << ")";
    return false;
}

void IExternizable::OnSubscribeResponse(hx::ErrorID reason)
{
    // Only the channel the subscription went to answers it.
    if (!isFromHomeOrLocal("OnSubscribeResponse"))
        return;
    // A refusal ends the own subscription and those of the subscribers, whose answers leave
    // outside the locks: sending takes the RPC server's lock, which comes before the matrix's.
    if (reason != hx::NoError) {
        // The refusal came from the home, so the home is not notified in return.
        onObjectHomeDisconnecting(reason, false, true);
        return;
    }
    StatBitArrayContext scratch;
    hx::StatBitArray* waiting = nullptr;
    {
        WriteHold hold(*this);
        hx::threading::LockableGuard guard(&mSubscribtionStateMatrix);
        if (mSubscribtionState & Subscribing)
            hx::FullLog(hx::LogError).site("libs/serialization/src/presentation/IExternizable", 804)
                << "received a OnSubscribe for an wrong state (" << mSubscribtionState << ")";
        // Runs after the Copy that the home sends first. As soon as at least one weak subscriber
        // waits, weak and root subscribers together get the content passed on; if none waits,
        // nothing is sent.
        if ((getWorkBehaviour() & IS_PROXY) && (mSubscribtionState & Subscribed)
            && mSubscribtionStateMatrix.getSetPositions(WeakRootSubscriber) > 0) {
            // copyRow cannot return null here: the count was found above zero under the same
            // guard, so the next line may use the pointer.
            waiting = copyRow(scratch, mSubscribtionStateMatrix, WeakRootSubscriber);
            waiting->AssignUnion(0, mSubscribtionStateMatrix.grid(), RootSubscriber, 1);
        }
    }
    if (waiting)
        SynchronizeWaitingSubscribers(*waiting, 0);
}

void IExternizable::OnUnsubscribeEvent(hx::ErrorID reason)
{
    // Also the name resolution's report of a home that lost the object: it comes in on the
    // channel the object's requests went to.
    if (!isFromHomeOrLocal("OnUnsubscribeEvent"))
        return;
    hx::smart_ptr::HoldAlive alive(this);
    onObjectHomeDisconnecting(reason, false, true);
}

// Sends the object's content and then the positive answer to all `channels`. The order matters: a
// receiver that gets the answer while it is still Subscribing logs an error and passes nothing on
// to its own subscribers.
void IExternizable::SynchronizeWaitingSubscribers(hx::StatBitArray& channels, unsigned row)
{
    AddressLabel label(channels, row);
    remoteInvoke(label, &IExternizable::Copy, *this);
    if (!getRpcServer())
        return;
    // The label serves a second call, so method and path are emptied to keep those of the Copy out
    // of the answer.
    label.setMethod(std::string());
    label.setPath(std::string());
    remoteInvoke(label, &IExternizable::OnSubscribeResponse, hx::NoError);
}

// Subscribers -------------------------------------------------------------------------------

void IExternizable::onSubscriberConnected(const hx::StatBitArray& channels)
{
    StatBitArrayContext scratch;
    hx::StatBitArray& moved = scratch.acquire(static_cast<unsigned>(channels.width()));
    const SmartPtr<RPC_Server> server = getRpcServer();
    // The server's lock is taken before the matrix's, the order used throughout, and both are kept
    // to the end of the method. The channel hooks and the life cycle check below therefore run
    // under both.
    hx::threading::LockableGuard serverGuard(server ? &server->serverLock() : nullptr);
    hx::threading::LockableGuard guard(&mSubscribtionStateMatrix);
    if (server) {
        // Only those of `channels` that the server counts as connected enter the Subscriber row,
        // so one that left before this call was processed is not entered.
        server->connectedChannels(moved);
        moved.AssignIntersect(0, channels.grid(), 0, 1);
        mSubscribtionStateMatrix.AssignUnion(Subscriber, moved.grid(), 0, 1);
    } else {
        mSubscribtionStateMatrix.AssignUnion(Subscriber, channels.grid(), 0, 1);
    }
    if (mSubscribtionStateMatrix.getSetPositions(WeakRootSubscriber) > 0) {
        // From here on the scratch set is used anew, for the weak subscribers among `channels`:
        // these move to the root row. The client-root row is not touched, so its change time stays
        // as it was.
        moved.Reset();
        moved.AssignUnion(0, mSubscribtionStateMatrix.grid(), WeakRootSubscriber, 1);
        moved.AssignIntersect(0, channels.grid(), 0, 1);
        // Columns beyond the width of `channels` have no counterpart to intersect with, so they
        // are cleared by hand. With 128 columns against 64, the bits of 64 to 127 would otherwise
        // promote subscribers that were not reported.
        if (moved.width() > channels.width())
            moved.Reset(hx::Rect(channels.width(), 0, moved.width(), 1));
        mSubscribtionStateMatrix.AssignSubtract(WeakRootSubscriber, moved.grid(), 0, 1);
        mSubscribtionStateMatrix.AssignUnion(RootSubscriber, moved.grid(), 0, 1);
        subscribeChannelEvents(true);
        for (int channel = 0; channel < moved.width(); ++channel)
            if (moved.IsSet(channel, 0))
                onSubscriberConnected(channel);
    }
    evualateAutoLifeCycleMode(false);
}

// Enters a channel directly as a root and client-root subscriber, without a request and without
// the weak stage. A negative channel, or one the server does not know, is ignored.
void IExternizable::setRootSubscribedBy(int channel)
{
    if (channel < 0)
        return;
    {
        const SmartPtr<RPC_Server> server = getRpcServer();
        hx::threading::LockableGuard serverGuard(server ? &server->serverLock() : nullptr);
        if (server) {
            // The binary search needs the channels in ascending order. The server's lock is held
            // from the lookup until the rows are set, so the two belong to one step.
            const std::vector<int> joined = server->existingChannels();
            if (!std::binary_search(joined.begin(), joined.end(), channel))
                return;
        }
        hx::threading::LockableGuard guard(&mSubscribtionStateMatrix);
        mSubscribtionStateMatrix.Set(channel, Subscriber);
        mSubscribtionStateMatrix.Set(channel, RootSubscriber);
        mSubscribtionStateMatrix.Set(channel, ClientRootSubscriber);
        // The channel is now a full root subscriber; left in the weak row too, it would be counted
        // twice and be treated as still waiting for an answer.
        mSubscribtionStateMatrix.Reset(channel, WeakRootSubscriber);
    }
    evualateAutoLifeCycleMode(false);
}

// Removes one channel, or all of them for a negative one, from the rows. Whom to tell is copied
// before the rows are cleared, and the messages leave after the guard is released. The object is
// not held here, so the request methods hold it around the call.
void IExternizable::onSubscriberDisconnecting(int channel, hx::ErrorID reason, bool notifyClients,
                                              bool notifySubscribers)
{
    StatBitArrayContext answered, released;
    hx::StatBitArray* answer = nullptr;
    hx::StatBitArray* release = nullptr;
    bool before, after;
    {
        hx::threading::LockableGuard guard(&mSubscribtionStateMatrix);
        // The leaving channel is no longer answered, unless a newer caller's channel replaced it.
        int leaving = channel;
        if (channel == -3)
            mResponseChannel = -2;
        else
            mResponseChannel.compare_exchange_strong(leaving, -2);
        if (notifySubscribers) {
            // -3 stands for all subscribers. Weak ones still wait for an answer and get it as a
            // failed OnSubscribeResponse; root ones have theirs already and get
            // OnUnsubscribeEvent. A channel in both rows gets both.
            if (channel == -3) {
                answer = copyRow(answered, mSubscribtionStateMatrix, WeakRootSubscriber);
                release = copyRow(released, mSubscribtionStateMatrix, RootSubscriber);
            } else if (channel >= 0) {
                if (mSubscribtionStateMatrix.isSet(channel, WeakRootSubscriber)) {
                    answer = &answered.acquire(static_cast<unsigned>(channel) + 1);
                    answer->Set(channel, 0);
                }
                if (mSubscribtionStateMatrix.isSet(channel, RootSubscriber)) {
                    release = &released.acquire(static_cast<unsigned>(channel) + 1);
                    release->Set(channel, 0);
                }
            }
        }
        // Compared around the clearing, so that the clients' hook runs only when the last client
        // root left. If channel 4 was the only one, this goes from true to false; for an object
        // that is itself a client it stays true.
        before = hasOrIsClientRootSubscriber();
        if (channel < 0)
            mSubscribtionStateMatrix.Reset();
        else
            mSubscribtionStateMatrix.ResetColumn(channel);
        after = hasOrIsClientRootSubscriber();
    }
    tellSubscriptionsEnded(answer, release, reason);
    if (before != after)
        onClientsChangingSubscribtion(reason, notifyClients);
    // The children clear the same channel from their rows, but send nothing: the messages for this
    // object have already gone out.
    forEachLiveChild([&](IExternizable* child) { child->onSubscriberDisconnecting(channel, reason, false, false); });
    onSubscriberDisconnected(channel, reason);
    // This comes last because it may give up the automatic pointer, after which the object may be
    // gone unless a caller holds it.
    evualateAutoLifeCycleMode(false);
}

// Home --------------------------------------------------------------------------------------

void IExternizable::onObjectHomeDisconnecting(hx::ErrorID reason, bool notifyHome, bool notifySubscribers)
{
    hx::smart_ptr::HoldAlive alive(this);
    StatBitArrayContext answered, released;
    hx::StatBitArray* answer = nullptr;
    hx::StatBitArray* release = nullptr;
    bool hadClientRoot, sendUnsubscribe;
    int32_t state;
    {
        WriteHold hold(*this);
        hx::threading::LockableGuard guard(&mSubscribtionStateMatrix);
        // Everything needed later is read before the Reset below wipes the rows: the former client
        // root, the channels to tell and the old state.
        hadClientRoot = mSubscribtionStateMatrix.hasClientRootSubscriber();
        if (notifySubscribers) {
            answer = copyRow(answered, mSubscribtionStateMatrix, WeakRootSubscriber);
            release = copyRow(released, mSubscribtionStateMatrix, RootSubscriber);
        }
        state = mSubscribtionState;
        // An object that is already Unsubscribed has no subscription to end at a home, so no
        // request is sent.
        sendUnsubscribe = notifyHome && !(state & Unsubscribed);
        mSubscribtionStateMatrix.Reset();
    }
    tellSubscriptionsEnded(answer, release, reason);
    // The request leaves while mHomeChannel still has its old value; the next call sets it to -2.
    if (sendUnsubscribe)
        callUnsubscribeRequest(reason);
    // The children are left out here, since they go through this method themselves below, which
    // clears their rows as well. The RootSubscription bit survives the disconnect.
    setSubscribtionState((state & RootSubscription) | Unsubscribed, -2, false, reason);
    // The state must already be Unsubscribed: with a delay of 0, onClientsChangingSubscribtion
    // would otherwise see a connected object without clients and start the disconnect again.
    if (hadClientRoot)
        onClientsChangingSubscribtion(reason, false);
    forEachLiveChild([&](IExternizable* child) { child->onObjectHomeDisconnecting(reason, false, false); });
    evualateAutoLifeCycleMode(false);
}

void IExternizable::tellSubscriptionsEnded(const hx::StatBitArray* answer, const hx::StatBitArray* release,
                                           hx::ErrorID reason) const
{
    if (answer)
        remoteInvoke(AddressLabel(*answer, 0u), &IExternizable::OnSubscribeResponse, reason);
    if (release)
        remoteInvoke(AddressLabel(*release, 0u), &IExternizable::OnUnsubscribeEvent, reason);
}

// Reacts to the client-root row having become empty or non-empty. It reads the row afresh, so
// callers change the matrix first. The event and the one-argument hook at the end run in each
// case, connected or not.
void IExternizable::onClientsChangingSubscribtion(hx::ErrorID reason, bool notifyHome)
{
    const bool has = mSubscribtionStateMatrix.hasClientRootSubscriber();
    const bool connected = (mSubscribtionState & (Subscribing | Subscribed)) != 0;
    const bool stillNeeded = (getWorkBehaviour() & IS_CLIENT) || has;
    if (!has) {
        // Without a delay the subscription ends at once. With one, the home first learns whether
        // the object is still needed, and a message ends the subscription later: a change at 20000
        // with a delay of 30000 makes it due at 50000.
        if (mAutoLifeCycleDelay == 0 && connected) {
            onObjectHomeDisconnecting(reason, notifyHome, false);
        } else if (connected) {
            if (notifyHome)
                callUpdateSubscribeStateRequest(stillNeeded);
            scheduleLifeCycleMessage(mSubscribtionStateMatrix.mClientRootChangeTime + mAutoLifeCycleDelay,
                                     cRemovedLastClientMessage);
        }
    } else if (notifyHome && connected) {
        callUpdateSubscribeStateRequest(stillNeeded);
    }
    mSubscribtionChangedEvent(this);
    onClientsChangingSubscribtion(has);
}

// Automatic life cycle ----------------------------------------------------------------------

void IExternizable::evualateAutoLifeCycleMode(bool keepAlive)
{
    if (!mAutoLifeCycle || isShutDown())
        return;
    // The automatic pointer is handled on the object's working thread only; from any other thread
    // the check posts itself there. The result is thus not yet in effect when such a call returns.
    if (!isCurrentThread()) {
        hx::smart_ptr::HoldAlive pin(this);
        auto call = [pin, keepAlive] {
            if (auto* object = static_cast<IExternizable*>(pin.get()))
                object->evualateAutoLifeCycleMode(keepAlive);
        };
        hx::threading::post2thread(getWorkingThreadInfo(), hx::delegate::makeFunctorBox(boost::function<void()>(call)));
        return;
    }
    // With `force` false the pointer is set only if it was never set before, so keepAlive works
    // for the first time round and does not revive an object that was already released.
    if (keepAlive && !mAutoLifeCyclePointer)
        setAutoLifeCyclePointer(false);
    // Subscribers force the pointer, even if it was set and released earlier. While there are any,
    // the release below is not reached.
    if (getNumberAtLeastWeakRootSubscribers() + getNumberSubscribers() > 0) {
        if (!mAutoLifeCyclePointer)
            setAutoLifeCyclePointer(true);
        return;
    }
    if (!mAutoLifeCyclePointer)
        return;
    // The delay counts from the last change of the client roots; an object that never had one
    // (a relay whose subscribers are proxies) counts it from its own last subscription change,
    // not from the start of the process.
    const uint64_t changed = mSubscribtionStateMatrix.mClientRootChangeTime;
    const uint64_t releaseAt =
        (changed == SubscribtionStateMatrix::cNeverChanged ? mStateChangeTime : changed) + mAutoLifeCycleDelay;
    // Without a server no timer message comes to release it later, and no client can reach
    // the object any more: it lets go now rather than outlive its server.
    if (hx::time::time_ms() < releaseAt && scheduleLifeCycleMessage(releaseAt, cReleaseAutoLifeCycleMessage) == hx::NoError)
        return;
    resetAutoLifeCyclePointer();
}

// The count records how often the pointer was set, and releasing does not lower it. After one set
// and one release it is 1, so an unforced call leaves the pointer empty and a forced one fills it.
void IExternizable::setAutoLifeCyclePointer(bool force)
{
    if (mAutoLifeCyclePointerCount == 0 || force)
        mAutoLifeCyclePointer = this;
    ++mAutoLifeCyclePointerCount;
}

void IExternizable::resetAutoLifeCyclePointer()
{
    // The hook runs while the pointer still holds the object. The member is then emptied by the
    // move, before the local pointer lets go.
    onAnnounceResetAutoLifeCyclePointer();
    // The last line: releasing the pointer may destroy the object.
    SmartPtr<IExternizable> last = std::move(mAutoLifeCyclePointer);
}

// Adds a timer message of its own for each call, while scheduleLifeCycleMessage asks the server to
// keep the earliest.
hx::ErrorID IExternizable::scheduleLocalMessageEvent(unsigned long dueTimeMs, const SmartPtr<LocalMessage>& message) const
{
    RPC_Server::AccessRpcServerContext server(getRpcServer());
    if (!server)
        return hx::sl_ServerNotFound;
    server->subscribeTimer(dueTimeMs, const_cast<IExternizable*>(this), message);
    return hx::NoError;
}

hx::ErrorID IExternizable::scheduleLifeCycleMessage(unsigned long dueTimeMs, int32_t id) const
{
    // The error matters to evualateAutoLifeCycleMode, which releases the pointer immediately when
    // no message can be scheduled.
    RPC_Server::AccessRpcServerContext server(getRpcServer());
    if (!server)
        return hx::sl_ServerNotFound;
    server->subscribeEarliestTimer(dueTimeMs, const_cast<IExternizable*>(this), SmartPtr<LocalMessage>(new LocalMessage(id)));
    return hx::NoError;
}

// Timer messages ----------------------------------------------------------------------------

void IExternizable::onPrivateLocalMessageEvent(const SmartPtr<LocalMessage>& message)
{
    hx::smart_ptr::HoldAlive alive(this);
    const uint64_t now = hx::time::time_ms();
    // The 32-bit result holds differences below 2^32 ms, about 49 days.
    const auto elapsedSince = [now](uint64_t then) { return static_cast<uint32_t>(now - then); };
    const int32_t state = mSubscribtionState;
    switch (message->mId) {
    // Only one message of each kind waits, the earliest: one that comes before its time (the
    // clients or the state changed meanwhile) waits again for the time that holds now.
    case cRemovedLastClientMessage: {
        const uint64_t changed = mSubscribtionStateMatrix.mClientRootChangeTime;
        const uint64_t releaseAt = (changed == SubscribtionStateMatrix::cNeverChanged ? 0 : changed) + mAutoLifeCycleDelay;
        // A client root has come back or the subscription has ended already, so the message has
        // nothing left to do.
        if (hasClientRootSubscriber() || !(state & (Subscribing | Subscribed)))
            break;
        // With a delay of 30000 and a change at 20000, the message comes at 50000. If a client
        // came and left again at 45000, the release time is now 75000, and the message is
        // scheduled once more.
        if (now >= releaseAt)
            onObjectHomeDisconnecting(hx::sl_RemovedLastClient, true, true);
        else
            scheduleLifeCycleMessage(releaseAt, cRemovedLastClientMessage);
        break;
    }
    case cSubscribeRetryMessage:
        // A retry makes sense only while the object is unconnected and a weak subscriber still
        // waits for it.
        if ((state & (Subscribing | Subscribed)) || getNumberWeakRootSubscribers() == 0)
            break;
        if (elapsedSince(mStateChangeTime) >= mSubscribeRetry)
            subscribe(-2, LifeCycleCfg());
        else
            scheduleLifeCycleMessage(mStateChangeTime + mSubscribeRetry, cSubscribeRetryMessage);
        break;
    case cReleaseAutoLifeCycleMessage:
        // The check computes the release time itself and schedules again if that moved on.
        evualateAutoLifeCycleMode(false);
        break;
    case cSubscribeTimeOutMessage:
        // A proxy that is still Subscribing ends, whether subscribers wait for it or not. Recording
        // the home channel after the start moves the change time on: the check comes back then.
        if (!(state & Subscribing))
            break;
        // If the subscription started at 1000 and its home channel was recorded at 1300, the first
        // message comes 300 ms early by the newer time and waits again.
        if (elapsedSince(mStateChangeTime) >= cSubscribeTimeOutMs)
            onObjectHomeDisconnecting(hx::sl_TimeOut, true, true);
        else
            scheduleLifeCycleMessage(mStateChangeTime + cSubscribeTimeOutMs, cSubscribeTimeOutMessage);
        break;
    default:
        break;
    }
    // Each message gets here, those handled above included, because the cases leave the switch and
    // not the method.
    onLocalMessage(message);
}

// Queries -----------------------------------------------------------------------------------

int IExternizable::getNumberAtLeastWeakRootSubscribers() const
{
    // A sum of two counts, not a number of distinct channels: a root subscriber that sends
    // SubscribeRequest again stands in both rows. evualateAutoLifeCycleMode only compares it with
    // zero.
    return getNumberRootSubscribers() + getNumberWeakRootSubscribers();
}

bool IExternizable::hasOrIsClientRootSubscriber() const
{
    return (getWorkBehaviour() & IS_CLIENT) || hasClientRootSubscriber();
}

// For a label with several channels, true only if all of them are subscribers; a partial match,
// result 2, is false.
bool IExternizable::isSubscribedBy(const AddressLabel* label) const
{
    if (!label)
        return false;
    const int single = label->GetSingleCastAddress();
    if (single >= 0)
        return mSubscribtionStateMatrix.isSet(single, Subscriber);
    const hx::StatBitArray* channels = label->GetMultiCastAddress();
    // The count is tested first because bitArrayInBitArray returns 1 for an empty set, which would
    // make a label without channels count as subscribed.
    return channels && channels->count() > 0 && mSubscribtionStateMatrix.bitArrayInBitArray(Subscriber, *channels) == 1;
}

} // namespace sl
