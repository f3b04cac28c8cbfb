#pragma once
// RPC servers joined by framed TCP channels on loopback, for the subscription tests and
// benchmarks. A FramedNode dispatches on a work thread of its own, and whatever touches its
// objects runs there through run(); a FramedLink joins two nodes through one channel factory
// (one end listening on a free port of 127.0.0.1, one connecting) and parts them at its end.
// Both are used from the test's thread; a node outlives the links that join it.

#include "rpc/RPC_Server.h"
#include "support/Worker.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include <boost/function.hpp>

#include <string>
#include <type_traits>

namespace test_support {

class FramedNode {
public:
    // What the test's thread does while it waits for a node. A test that steps the process's
    // timer is that timer's thread: there it carries out the timer removals that the nodes'
    // threads request, which would otherwise wait for its next tick.
    using WhileWaiting = boost::function<void()>;

    // Whether the node pings its channels, as a server that keeps a quiet channel open must:
    // its peer closes a channel that stays silent for 15 s.
    enum class Pings { None, Sent };

    FramedNode(const std::string& name, const SmartPtr<sl::TypeRepository>& types,
               const WhileWaiting& whileWaiting = {}, Pings pings = Pings::None);
    ~FramedNode();
    FramedNode(const FramedNode&) = delete;
    FramedNode& operator=(const FramedNode&) = delete;

    sl::RPC_Server* operator->() const { return mServer.get(); }
    sl::RPC_Server& operator*() const { return *mServer; }

    // Runs fn on the node's thread and answers its result.
    template <class Fn> auto run(Fn fn) -> decltype(fn())
    {
        using Result = decltype(fn());
        if constexpr (std::is_void_v<Result>) {
            runOnWorker(fn);
        } else {
            Result result{};
            runOnWorker([&] { result = fn(); });
            return result;
        }
    }
    // Waits until done answers true, doing the while-waiting work meanwhile.
    void await(const boost::function<bool()>& done) const;
    // Whether the condition, checked on the node's thread, comes true within the bounded wait
    // of waitUntil.
    bool eventually(const boost::function<bool()>& condition);
    // A new object of the type at the path, entered into the server; null when refused.
    template <class T> SmartPtr<T> place(const std::string& path)
    {
        SmartPtr<T> object(new T(path));
        return run([&] { return mServer->assignObject(object.get()); }) ? object : SmartPtr<T>();
    }

private:
    void runOnWorker(const boost::function<void()>& fn);

    WhileWaiting mWhileWaiting;
    Worker mWorker;
    SmartPtr<sl::RPC_Server> mServer;
};

class FramedLink {
public:
    using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;

    FramedLink(FramedNode& a, FramedNode& b);
    ~FramedLink();
    FramedLink(const FramedLink&) = delete;
    FramedLink& operator=(const FramedLink&) = delete;

    // Whether both ends reached "connected and granted".
    bool joined() const { return mJoined; }
    // The channel by which each node reaches the other.
    int channelOfA() const { return mAdapterA ? mAdapterA->getChannelId() : -1; }
    int channelOfB() const { return mAdapterB ? mAdapterB->getChannelId() : -1; }
    // Removes the channel from both nodes and closes it.
    void part();

private:
    void part(FramedNode& node, AdapterHandle& adapter);

    FramedNode& mA;
    FramedNode& mB;
    Worker mOwner{"link owner"};
    SmartPtr<sl::SourceSinkChannelFactory> mFactory;
    AdapterHandle mAdapterA, mAdapterB;
    bool mJoined = false;
};

} // namespace test_support
