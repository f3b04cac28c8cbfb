/*
 * Feeds XML command packages to an RPC server and records what the server sends out, so tests can
 * check both directions without a network. `dispatch` finds each command's target itself and
 * returns the results, while `deliver` fires a channel's write event and leaves the package to the
 * connected server. Outgoing packages end in `RecordingChannel::onWriteEvent`, and the call
 * counters search their text afterwards.
 */
#include "support/RemotableTestClasses.h"

#include "presentation/SerializationContextScopes.h"
#include "presentation/XmlMessage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace demo {

SmartPtr<sl::TypeRepository> testTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(CounterServer::getStaticTypeInfo());
    types->SetType(CounterProxy::getStaticTypeInfo());
    types->SetType(GaugeServer::getStaticTypeInfo());
    types->SetType(FolderServer::getStaticTypeInfo());
    return types;
}

} // namespace demo

namespace test_support {

namespace {

std::vector<DispatchedCommand> dispatchMessage(const SmartPtr<sl::RPC_Server>& server, sl::XmlMessage& message)
{
    std::vector<DispatchedCommand> results;
    while (message.HasUnparsedCommands()) {
        sl::Message::ReadCommand command(message);
        // Declared outside the lookup so that the pin lasts until `localInvoke` has returned; each
        // command gets its own.
        hx::smart_ptr::HoldAlive pin;
        // Events and responses name their sender's node first; the name resolution would strip it.
        sl::IExternizable* target = server->getIExternizableInstance(pin, command.targetPath);
        if (!target)
            target = server->getIExternizableInstance(pin, sl::AddressLabel::CutPrefixPathSegment(command.targetPath));
        // A command without a target still gets an entry, with `sl_UnknownObject`, so results
        // match the package's commands one to one and in order.
        sl::IExternizable::InvokeResult result{hx::sl_UnknownObject, nullptr};
        if (target)
            result = target->localInvoke(command.methodName, message);
        results.push_back({command.targetPath, command.methodName, result});
    }
    return results;
}

} // namespace

std::vector<DispatchedCommand> dispatch(const SmartPtr<sl::RPC_Server>& server,
                                        const SmartPtr<sl::SerialScatterGather>& package, int channel)
{
    // Comes first because the commands must run with the server and channel current; as the first
    // local it is also undone last.
    Receiving receiving(server, channel);
    sl::DeserializingMessageContext incoming(package, demo::testTypes());
    std::vector<DispatchedCommand> results = dispatchMessage(server, *incoming.message());
    sl::SerializationContext::GetSerializationContext()->PopDeserializingMessage();
    return results;
}

std::vector<DispatchedCommand> dispatch(const SmartPtr<sl::RPC_Server>& server, const std::string& text, int channel)
{
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather);
    package->textPart().write(text);
    return dispatch(server, package, channel);
}

std::string textOf(const SmartPtr<sl::SerialScatterGather>& package)
{
    std::string text;
    package->textPart().peek(text);
    return text;
}

RecordingChannel::RecordingChannel(sl::ConnectorBehaviour behaviour)
    : SourceSinkConnector(sl::ChannelAttributes{behaviour, "recording", {}})
{
}

RecordingChannel::~RecordingChannel()
{
    // Cut here, while the recorded lists and this class's `onWriteEvent` still exist; both are
    // gone once the base destructor runs.
    hx::delegate::CallBack::disconnect_all();
}

void RecordingChannel::onWriteEvent(PackagePtr& package)
{
    mAll.push_back(package);
    const std::string text = textOf(package);
    // The closing quote ties the match to the end of a quoted name. One match leaves the whole
    // package out of `mPackages`, whatever else it carries; `mAll` already has it.
    if (text.find("NameResolution\"") == std::string::npos && text.find("RpcServerBios\"") == std::string::npos)
        mPackages.push_back(package);
}

std::string RecordingChannel::lastText() const
{
    return mPackages.empty() ? std::string() : textOf(mPackages.back());
}

namespace {

// Counts packages, not calls: one package calling `add` twice adds 1. The quotes around the name
// keep `add` from matching `addAll`.
int countCalls(const std::vector<SmartPtr<sl::SerialScatterGather>>& packages, const std::string& method)
{
    int count = 0;
    for (const auto& package : packages)
        count += textOf(package).find("foo=\"" + method + "\"") != std::string::npos;
    return count;
}

} // namespace

int RecordingChannel::calls(const std::string& method) const
{
    return countCalls(mPackages, method);
}

int RecordingChannel::allCalls(const std::string& method) const
{
    return countCalls(mAll, method);
}

void deliver(RecordingChannel& channel, const std::string& text)
{
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather);
    package->textPart().write(text);
    package->setSourceChannel(channel.id());
    channel.getWriteEvent()(sl::AddressLabel(-1), package, sl::SourceSinkConnector::gEmptyEvent);
}

void bothEndOrStop(std::future<void>& one, std::future<void>& other, const char* deadlock)
{
    if (one.wait_for(std::chrono::seconds(20)) != std::future_status::ready
        || other.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "%s\n", deadlock);
        // Ends the process without running destructors, since those could wait for the stuck
        // threads again, as the future of a `std::async` call does.
        std::_Exit(1);
    }
}

RecordingServer::RecordingServer(const std::string& name, int channels)
    : mServer(sl::RPC_Server::Create(name, false, false, false, {}, sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, sl::RPC_Server::cChannelName, {}}))
{
    for (int i = 0; i < channels; ++i)
        join();
}

RecordingServer::~RecordingServer()
{
    // Runs before the members are released, so the channels still exist while the server is
    // destroyed.
    sl::RPC_Server::Destroy(mServer.get());
}

RecordingChannel& RecordingServer::join(sl::ConnectorBehaviour behaviour)
{
    mChannels.emplace_back(new RecordingChannel(behaviour));
    sl::SourceSinkConnector::connect(*mServer, *mChannels.back());
    // The vector holds pointers, so this reference survives later joins and ends with `part` or
    // the server.
    return *mChannels.back();
}

void RecordingServer::part(size_t index)
{
    sl::SourceSinkConnector::disconnect(*mServer, *mChannels.at(index));
    // Later channels move down: after `part(0)`, the former `channel(1)` is `channel(0)`.
    mChannels.erase(mChannels.begin() + static_cast<std::ptrdiff_t>(index));
}

Receiving::Receiving(const SmartPtr<sl::RPC_Server>& server, int channel) : mServer(server, false)
{
    sl::SerializationContext::GetSerializationContext()->PushCallerChannel(channel);
}

Receiving::~Receiving()
{
    sl::SerializationContext::GetSerializationContext()->PopCallerChannel();
}

} // namespace test_support
