// The event loop of one tunnel client, its timed posts, and the registry that lets a completion
// reach its object only while that object lives.
#pragma once

#include "tunnel/LoopClock.h"

#include <boost/asio/io_context.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <set>
#include <unordered_map>
#include <utility>

namespace tx {

class CallableBase;

// Something with HTTP transfers in flight that the loop polls while it is registered.
class PolledTransfers {
public:
    virtual void checkForHandledTransfers() = 0;

protected:
    ~PolledTransfers() = default;
};

class Context : boost::noncopyable {
public:
    Context();
    ~Context();

    // Sockets, timers and resolvers of the client live on this io service.
    boost::asio::io_context& ioService();

    // Runs the loop on the calling thread until it is stopped or has no work left.
    void run();
    // As run(), but stops after ms milliseconds; returns whether the time ran out.
    bool run(int ms);

    // Runs fn once after ms milliseconds; cancelling the returned timer drops the call.
    boost::shared_ptr<Timer> postTimed(const boost::function<void()>& fn, int ms);

    // While at least one is registered, each is polled every 10 ms on the loop thread.
    void registerHttpContext(PolledTransfers* transfers);
    void unregisterHttpContext(PolledTransfers* transfers);

    long long registerCallableBase(CallableBase& object);
    void unregisterCallableBase(CallableBase& object);
    // True, and the object counted as in a call, while the id is still registered.
    bool lockCallableBase(long long id, CallableBase* object);
    void unlockCallableBase(long long id, CallableBase* object);

private:
    void prepareNextUpdateCallback();
    void checkUpdatesCallback(const boost::system::error_code& error);

    boost::asio::io_context ioService_;
    std::set<PolledTransfers*> httpContexts_;
    Timer updateTimer_;
    const int updatePeriodMs_ = 10;
    std::unordered_map<long long, CallableBase*> callables_;
    long long nextCallableId_ = 1;
};

// Base of every object whose completions are wrapped in CheckCall. Its id is never reused, so a
// new object at an old object's address does not receive the old one's completions.
class CallableBase : boost::noncopyable {
public:
    explicit CallableBase(Context& context);

    Context& context() const { return *context_; }
    long long callableId() const { return id_; }
    // Number of guarded calls running on the object.
    int lockCount() const { return lockCount_; }

protected:
    ~CallableBase();

private:
    friend class Context;
    Context* context_;
    long long id_;
    int lockCount_ = 0;
};

// A completion handler that calls through only while its target is registered with its context.
template <typename F>
class CheckCall {
public:
    CheckCall(CallableBase& target, F call)
        : call_(std::move(call)), id_(target.callableId()), object_(&target), context_(&target.context())
    {
    }

    template <typename... Args>
    void operator()(Args&&... args)
    {
        if (!context_->lockCallableBase(id_, object_))
            return;
        Unlock unlock{context_, id_, object_};
        call_(std::forward<Args>(args)...);
    }

private:
    // The call may destroy its own target, so the unlock looks the id up again.
    struct Unlock {
        Context* context;
        long long id;
        CallableBase* object;
        ~Unlock() { context->unlockCallableBase(id, object); }
    };

    F call_;
    long long id_;
    CallableBase* object_;
    Context* context_;
};

} // namespace tx
