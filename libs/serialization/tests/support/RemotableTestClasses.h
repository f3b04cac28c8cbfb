#pragma once
// Remotable classes shared by the remote-object tests, and an in-test dispatcher that plays
// the receiving RPC server: it reads a package's commands and runs each on its target object.

#include "presentation/IExternizable.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "rpc/RPC_Server.h"

#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// A home object with a method of every role; it records what ran and from which channel.
class CounterServer : public sl::IExternizable {
    SL_REFLECTED_CLASS(CounterServer, "demo::CounterServer")
public:
    CounterServer() = default;
    explicit CounterServer(const hx::Empty& empty) : IExternizable(empty) {}
    explicit CounterServer(const std::string& path) : IExternizable(path) {}
    CounterServer(const std::string& path, hx::threading::ThreadObj* thread) : IExternizable(path, thread) {}
    CounterServer(const CounterServer& other, const std::string& name, bool copySubscribers, bool copyState)
        : IExternizable(other, name, copySubscribers, copyState)
    {
    }

    static void describe(sl::ClassDescription<CounterServer>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.method<&CounterServer::add>("add", sl::AddressLabel::BROADCAST);
        c.method<&CounterServer::OnCountEvent>("OnCountEvent", sl::AddressLabel::EVENT);
        c.method<&CounterServer::resetRequest>("resetRequest", sl::AddressLabel::REQUEST);
        c.method<&CounterServer::OnResetResponse>("OnResetResponse", sl::AddressLabel::RESPONSE);
        c.method<&CounterServer::forgetPrivate>("forgetPrivate", sl::AddressLabel::PRIVATE);
        c.method<&CounterServer::peek>("peek", sl::AddressLabel::BROADCAST | sl::RoleOnReceivingThread);
        c.property("mCount", &CounterServer::mCount);
        c.property("mLabel", &CounterServer::mLabel);
    }

    void add(int n)
    {
        mCount += n;
        ran("add");
    }
    void OnCountEvent(int count) { ran("OnCountEvent", count); }
    void resetRequest(int to)
    {
        mCount = to;
        ran("resetRequest", to);
    }
    void OnResetResponse(hx::ErrorID result) { ran("OnResetResponse", static_cast<int>(result)); }
    void forgetPrivate(int) { ran("forgetPrivate"); }
    void peek(int) { ran("peek"); }

    struct Run {
        std::string method;
        int argument;
        int channel;
        pthread_t thread;
    };
    void ran(const char* method, int argument = 0)
    {
        mRuns.push_back({method, argument, sl::SerializationContext::GetCallerChannel(), pthread_self()});
    }

    int mCount = 0;
    std::string mLabel;
    std::vector<Run> mRuns;
};

// The proxy of the same kind: its XML name is that of the server.
class CounterProxy : public sl::IExternizable {
    SL_REFLECTED_CLASS(CounterProxy, "demo::CounterProxy")
public:
    CounterProxy() = default;
    explicit CounterProxy(const std::string& path) : IExternizable(path) {}

    static void describe(sl::ClassDescription<CounterProxy>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_PROXY);
        c.property("mCount", &CounterProxy::mCount);
        c.property("mLabel", &CounterProxy::mLabel);
    }
    void Copy(const sl::IExternizable& from) override { ++mCopies; }

    int mCount = 0;
    std::string mLabel;
    int mCopies = 0;
};

// A different kind, for values of the wrong type.
class GaugeServer : public sl::IExternizable {
    SL_REFLECTED_CLASS(GaugeServer, "demo::GaugeServer")
public:
    GaugeServer() = default;
    explicit GaugeServer(const std::string& path) : IExternizable(path) {}

    static void describe(sl::ClassDescription<GaugeServer>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.property("mLevel", &GaugeServer::mLevel);
    }
    int mLevel = 0;
};

// Holds remotable values: its members are read as values, references or "NULL".
class FolderServer : public sl::IExternizable {
    SL_REFLECTED_CLASS(FolderServer, "demo::FolderServer")
public:
    FolderServer() = default;
    explicit FolderServer(const std::string& path) : IExternizable(path) {}

    static void describe(sl::ClassDescription<FolderServer>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.method<&FolderServer::setFirst>("setFirst", sl::AddressLabel::BROADCAST);
        c.property("mFirst", &FolderServer::mFirst);
        c.property("mSecond", &FolderServer::mSecond);
    }
    void setFirst(SmartPtr<CounterServer> first) { mFirst = first; }

    SmartPtr<CounterServer> mFirst;
    SmartPtr<CounterServer> mSecond;
};

// A type repository that creates every test class.
SmartPtr<sl::TypeRepository> testTypes();

} // namespace demo

namespace test_support {

// Plays the receiving RPC server for one package: the server and the channel current, each
// command run on the object of its path (or of its path without the sender's node, which
// events and responses carry first). Answers each command's (path, method, result).
struct DispatchedCommand {
    std::string path;
    std::string method;
    sl::IExternizable::InvokeResult result;
};
std::vector<DispatchedCommand> dispatch(const SmartPtr<sl::RPC_Server>& server,
                                        const SmartPtr<sl::SerialScatterGather>& package, int channel);
// The same for an XML text.
std::vector<DispatchedCommand> dispatch(const SmartPtr<sl::RPC_Server>& server, const std::string& text, int channel);

// A network channel joined to a server: it keeps every package the server hands it, but for
// the traffic of the server's system objects.
class RecordingChannel : public sl::SourceSinkConnector {
public:
    explicit RecordingChannel(sl::ConnectorBehaviour behaviour = sl::NETWORK_CHANNEL_CONNECTOR);
    ~RecordingChannel() override;
    int id() const { return getChannelId(); }
    unsigned getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override {}
    bool isConnected() const override { return true; }

    // The text of the package received last (empty when none).
    std::string lastText() const;
    // The packages received that call `method`.
    int calls(const std::string& method) const;
    // The same among every package received.
    int allCalls(const std::string& method) const;

    std::vector<SmartPtr<sl::SerialScatterGather>> mPackages;
    // Every package received, the system objects' traffic included.
    std::vector<SmartPtr<sl::SerialScatterGather>> mAll;

protected:
    void onAddedConnector(int) override {}
    void onRemovedConnector(int, const std::string&) override {}
    // The traffic of the servers' own system objects (registration, timing, ping) is left out.
    void onWriteEvent(PackagePtr& package) override;
};

std::string textOf(const SmartPtr<sl::SerialScatterGather>& package);

// Writes the text to the channel's server as a package received on the channel.
void deliver(RecordingChannel& channel, const std::string& text);

// Waits for two threads that take the same locks; a deadlock never ends, so it is reported and
// the program stopped.
void bothEndOrStop(std::future<void>& one, std::future<void>& other, const char* deadlock);

// A server with recording channels joined to it.
class RecordingServer {
public:
    explicit RecordingServer(const std::string& name = std::string(), int channels = 1);
    ~RecordingServer();
    const SmartPtr<sl::RPC_Server>& server() const { return mServer; }
    sl::RPC_Server* operator->() const { return mServer.get(); }
    RecordingChannel& channel(size_t index = 0) const { return *mChannels.at(index); }
    // Joins one more channel.
    RecordingChannel& join(sl::ConnectorBehaviour behaviour = sl::NETWORK_CHANNEL_CONNECTOR);
    // Parts and forgets the channel.
    void part(size_t index);

private:
    SmartPtr<sl::RPC_Server> mServer;
    std::vector<SmartPtr<RecordingChannel>> mChannels;
};

// The server current on the calling thread for one block, as while it dispatches a package
// from `channel`.
class Receiving {
public:
    Receiving(const SmartPtr<sl::RPC_Server>& server, int channel);
    ~Receiving();

private:
    sl::RPC_ServerContext mServer;
};

} // namespace test_support
