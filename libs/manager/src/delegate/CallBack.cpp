#include "delegate/CallBack.h"

#include "log/FullLog.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <vector>

namespace hx::delegate {
namespace comfort {
namespace {

// Wakes the threads that wait for calls of cut connections to return. Cutting is rare, so
// one pair serves every connection.
std::mutex& leaveMutex()
{
    static std::mutex* instance = new std::mutex; // outlives every thread that calls slots
    return *instance;
}

std::condition_variable& leaveCondition()
{
    static std::condition_variable* instance = new std::condition_variable;
    return *instance;
}

// The connections whose slots the calling thread is inside, innermost last.
thread_local std::vector<const ConnectionToken*> tCallsOfThisThread;

} // namespace

// The live flag and the call count are sequentially consistent: either a starting call sees
// the cut, or the cutting thread sees the call and waits for it.
bool ConnectionToken::enter()
{
    mActiveCalls.fetch_add(1);
    if (mLive.load() == 0) {
        leave();
        return false;
    }
    tCallsOfThisThread.push_back(this);
    return true;
}

void ConnectionToken::leave()
{
    mActiveCalls.fetch_sub(1);
    if (mLive.load() == 0) {
        std::lock_guard<std::mutex> guard(leaveMutex());
        leaveCondition().notify_all();
    }
}

void ConnectionToken::awaitCallsOfOtherThreads() const
{
    // A slot that cuts its own connection is one of the calls; it must not wait for itself.
    const auto own = std::count(tCallsOfThisThread.begin(), tCallsOfThisThread.end(), this);
    std::unique_lock<std::mutex> lock(leaveMutex());
    leaveCondition().wait(lock, [&] { return mActiveCalls.load() <= own; });
}

CallScope::CallScope(ConnectionToken* token) : mToken(token && token->enter() ? token : nullptr) {}

CallScope::~CallScope()
{
    if (!mToken)
        return;
    tCallsOfThisThread.pop_back();
    mToken->leave();
}

} // namespace comfort

// ---------------------------------------------------------------------------------------
// DelegateMemento

bool DelegateMemento::operator==(const DelegateMemento& other) const
{
    return mMember == other.mMember && mReceiver == other.mReceiver && mFunction == other.mFunction &&
           (mFunction || mObject == other.mObject);
}

namespace comfort {

// ---------------------------------------------------------------------------------------
// ComplexMemento

bool ComplexMemento::deliversElsewhere(pthread_t emitter) const
{
    return mTarget && mTarget->GetThread() && !pthread_equal(mTarget->GetSystemId(), emitter);
}

// ---------------------------------------------------------------------------------------
// SignalObserver

bool SignalObserver::connect(const DelegateMemento& slot, const SmartPtr<threading::ThreadInfo>& target)
{
    WriteHold write(*this);
    for (const ComplexMemento& stored : mSlots)
        if (stored.isLive() && stored == slot)
            return false;
    mSlots.insert(ComplexMemento(slot, target)); // after the slots of the same receiver
    settleStoredSlots();
    if (CallBack* receiver = slot.receiver())
        receiver->connect(this);
    return true;
}

std::vector<ComplexMemento> SignalObserver::liveSlots() const
{
    std::vector<ComplexMemento> live;
    ReadHold hold(*this);
    std::copy_if(mSlots.begin(), mSlots.end(), std::back_inserter(live),
                 [](const ComplexMemento& slot) { return slot.isLive(); });
    return live;
}

bool SignalObserver::sameLiveSlots(const SignalObserver& other) const
{
    // Each table is read under its own hold, never both at once.
    const std::vector<ComplexMemento> mine = liveSlots();
    const std::vector<ComplexMemento> theirs = other.liveSlots();
    return !mine.empty() && std::is_permutation(mine.begin(), mine.end(), theirs.begin(), theirs.end());
}

void SignalObserver::disconnect(const CallBack* receiver)
{
    std::vector<SmartPtr<ConnectionToken>> cut;
    {
        WriteHold write(*this);
        const auto cutOwn = [&](const ComplexMemento& stored) {
            if (stored.receiver() == receiver && stored.isLive()) {
                stored.token()->cut();
                cut.emplace_back(stored.token());
            }
        };
        std::for_each(mSlots.begin(), mSlots.end(), cutOwn);
        std::for_each(mClearedInFlight.begin(), mClearedInFlight.end(), cutOwn);
        settleStoredSlots();
    }
    // Outside the lock: a slot still running elsewhere may use this table while it finishes.
    for (const auto& token : cut)
        token->awaitCallsOfOtherThreads();
}

void SignalObserver::disconnect(const DelegateMemento& slot)
{
    WriteHold write(*this);
    for (auto it = mSlots.begin(); it != mSlots.end(); ++it)
        if (it->function() == slot.function() && !it->object() && it->memberWords() == DelegateMemento::MemberWords{}) {
            mSlots.erase(it);
            break;
        }
    settleStoredSlots();
}

void SignalObserver::disconnect_all()
{
    WriteHold write(*this);
    std::copy_if(mSlots.begin(), mSlots.end(), std::back_inserter(mClearedInFlight),
                 [](const ComplexMemento& slot) { return slot.isLive() && slot.token()->refCount() > 1; });
    mSlots.clear();
    settleStoredSlots();
}

void SignalObserver::disconnect_empties()
{
    WriteHold write(*this);
    for (auto it = mSlots.begin(); it != mSlots.end();)
        it = it->isLive() ? std::next(it) : mSlots.erase(it);
    settleStoredSlots();
}

void SignalObserver::settleStoredSlots()
{
    // A token that only this list holds is carried by no delivery any more.
    mClearedInFlight.erase(std::remove_if(mClearedInFlight.begin(), mClearedInFlight.end(),
                                          [](const ComplexMemento& slot) {
                                              return !slot.isLive() || slot.token()->refCount() <= 1;
                                          }),
                           mClearedInFlight.end());
    mStoredSlots.store(mSlots.size() + mClearedInFlight.size());
}

void SignalObserver::releaseUnreachableSlots()
{
    WriteHold write(*this);
    // Without a body nobody can copy a slot any more: a token only the table holds stays so.
    for (auto it = mSlots.begin(); it != mSlots.end();)
        it = it->isLive() && it->token()->refCount() > 1 ? std::next(it) : mSlots.erase(it);
    settleStoredSlots();
}

bool SignalObserver::isDisused()
{
    if (mBodies.load() == 0)
        releaseUnreachableSlots();
    return mStoredSlots.load() == 0;
}

unsigned SignalObserver::GetNumberSlots() const
{
    ReadHold hold(*this);
    return static_cast<unsigned>(mSlots.size());
}

unsigned SignalObserver::GetNumberConnectedSlots() const
{
    ReadHold hold(*this);
    return static_cast<unsigned>(std::count_if(mSlots.begin(), mSlots.end(), [](const ComplexMemento& s) { return s.isLive(); }));
}

bool SignalObserver::hasConnectedSlots() const
{
    ReadHold hold(*this);
    return std::any_of(mSlots.begin(), mSlots.end(), [](const ComplexMemento& s) { return s.isLive(); });
}

// ---------------------------------------------------------------------------------------
// DelegateMemenToProxy

DelegateMemenToProxy::DelegateMemenToProxy() : mObserver(new SignalObserver)
{
    mObserver->addBody();
}

DelegateMemenToProxy::DelegateMemenToProxy(const DelegateMemenToProxy& other) : mObserver(other.mObserver)
{
    mObserver->addBody();
}

DelegateMemenToProxy& DelegateMemenToProxy::operator=(const DelegateMemenToProxy& other)
{
    if (mObserver != other.mObserver) {
        other.mObserver->addBody();
        release();
        mObserver = other.mObserver;
    }
    return *this;
}

DelegateMemenToProxy::~DelegateMemenToProxy()
{
    release();
}

void DelegateMemenToProxy::release()
{
    if (mObserver->removeBody() == 0)
        mObserver->releaseUnreachableSlots();
}

// ---------------------------------------------------------------------------------------
// CrossThreadCallBack

CrossThreadCallBack::CrossThreadCallBack(smart_ptr::Obj* receiver, DeliverFunction deliver, const ComplexMemento& slot,
                                         const SmartPtr<smart_ptr::Obj>& arguments,
                                         const SmartPtr<threading::ThreadInfo>& target,
                                         const SmartPtr<threading::CountableEvent>& confirmation)
    : Foo_w_ArgsBase(target, confirmation), mReceiverHold(receiver), mSlot(slot, {}), mArguments(arguments)
{
    if (!receiver || mReceiverHold.get())
        mDeliver = deliver;
}

void CrossThreadCallBack::deliver() const
{
    if (mDeliver)
        mDeliver(mSlot, mArguments.get());
}

} // namespace comfort

// ---------------------------------------------------------------------------------------
// CallBack

CallBack::~CallBack()
{
    // The derived parts are gone already; a slot that could still be called here would run
    // on a half-destroyed receiver, so the connections are cut after the report.
    if (hasConnectedSlots() != 0)
        FullLog(LogError).site("libs/manager/src/delegate/CallBack", 29)
            << "YOU have to call disconnect_all on derived classes' destructor\n";
    disconnect_all();
}

void CallBack::connect(comfort::SignalObserver* table)
{
    comfort::WriteHold write(mLock);
    if (mTables.size() > mPurgeThreshold) {
        for (auto it = mTables.begin(); it != mTables.end();)
            it = (*it)->isDisused() ? mTables.erase(it) : std::next(it);
        // The next purge waits until the tables have doubled (at least 16 more), so that a
        // receiver of thousands of signals does not walk them all every few connections.
        mPurgeThreshold = static_cast<uint32_t>(mTables.size() + std::max<size_t>(mTables.size(), 16));
    }
    mTables.insert(SmartPtr<comfort::SignalObserver>(table));
}

void CallBack::disconnect_all()
{
    for (;;) {
        SmartPtr<comfort::SignalObserver> table;
        {
            comfort::WriteHold write(mLock);
            if (mTables.empty())
                return;
            table = *mTables.begin();
            mTables.erase(mTables.begin());
        }
        table->disconnect(this); // the table's lock is never taken under the receiver's
    }
}

unsigned CallBack::hasConnectedSlots() const
{
    std::set<SmartPtr<comfort::SignalObserver>> tables;
    {
        comfort::ReadHold hold(mLock);
        tables = mTables;
    }
    return static_cast<unsigned>(
        std::count_if(tables.begin(), tables.end(), [](const auto& table) { return table->hasConnectedSlots(); }));
}

size_t CallBack::registeredTables() const
{
    comfort::ReadHold hold(mLock);
    return mTables.size();
}

uint32_t CallBack::purgeThreshold() const
{
    comfort::ReadHold hold(mLock);
    return mPurgeThreshold;
}

} // namespace hx::delegate
