// Messages as a peer may send them to a window tree, read by the message decoder with the
// node and content classes of the registered store and run on the objects they name: node
// elements, child lists, child references by path, content references and property sets of
// any shape. Whatever the message, the tree stays a tree: no child is its own ancestor, every
// child names its holder as parent, and no window lies deeper than 64 levels or in a tree of
// more than 10000 windows, so no pass over it recurses without bound.
//
// Input: the text of one received package (XML commands addressed to "tree" or to the names
// its windows take).
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/XmlMessage.h"
#include "rpc/RPC_Server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using Store = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using Node = Store::WindowNode;

SmartPtr<sl::TypeRepository> treeFuzzTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(),
                   static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
    return types;
}

// Runs every command of the package on the object its path names, as the server's dispatch
// does for a package from channel 0, the root's home.
void treeFuzzDispatch(const SmartPtr<sl::RPC_Server>& server, const std::string& text)
{
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather);
    package->textPart().write(text);
    sl::RPC_ServerContext current(server, false);
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    context->PushCallerChannel(0);
    {
        sl::DeserializingMessageContext incoming(package, server->getTypeRepository());
        sl::XmlMessage& message = *incoming.message();
        while (message.HasUnparsedCommands()) {
            sl::Message::ReadCommand command(message);
            hx::smart_ptr::HoldAlive pin;
            if (sl::IExternizable* target = server->getIExternizableInstance(pin, command.targetPath))
                target->localInvoke(command.methodName, message);
        }
        context->PopDeserializingMessage();
    }
    context->PopCallerChannel();
}

// The number of windows below and at `node`; aborts where the tree is no tree any more.
size_t treeFuzzCheck(const Node& node, int level, std::set<const Node*>& seen)
{
    if (level > service::window_node::cMaxTreeDepth || !seen.insert(&node).second)
        std::abort();
    size_t count = 1;
    for (const auto& child : node.children()) {
        if (!child || child->parent() != &node)
            std::abort();
        count += treeFuzzCheck(*child, level + 1, seen);
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmartPtr<sl::RPC_Server> server(sl::RPC_Server::Create(
        "viewer", false, false, false, treeFuzzTypes(),
        sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, sl::RPC_Server::cChannelName, {}}));
    {
        SmartPtr<Node> root(new Node);
        root->registerAs("tree");
        if (!server->assignObject(root.get()))
            std::abort();
        // A copy whose home sends the package: another channel's events would all be refused.
        root->setSubscribtionState(sl::IExternizable::Subscribed, 0, false, hx::NoError);
        treeFuzzDispatch(server, std::string(reinterpret_cast<const char*>(data), size));
        std::set<const Node*> seen;
        if (treeFuzzCheck(*root, 1, seen) > service::window_node::cMaxTreeNodes)
            std::abort();
        server->removeObject(root.get());
    }
    sl::RPC_Server::Destroy(server.get());
    return 0;
}
