#pragma once
// A window event as a peer sends it: its argument written as XML text and read on the
// receiving server with a type store's classes, as a viewer's repository holds them.

#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "support/RemotableTestClasses.h"

#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/XmlMessage.h"

#include <cstdint>
#include <string>

namespace test_support {

// A node element as a peer writes it, unnamed, under the given type name.
inline std::string wireNode(const std::string& type, uint32_t id)
{
    return "<Val type=\"" + type +
           "\" isComplex=\"true\"><Val type=\"xs:string\" val=\"\"/><Val type=\"WindowProperties\" "
           "isComplex=\"true\"><Val type=\"sl:Region\" isComplex=\"true\"><Val type=\"sl:array[xs:int]\" "
           "arraySize=\"4\">0,0,20,10</Val></Val><Val type=\"sl:Point\" isComplex=\"true\"><Val "
           "type=\"sl:array[xs:int]\" arraySize=\"2\">5,5</Val></Val><Val val=\"2\"/><Val type=\"ColorFilter\" "
           "isComplex=\"true\"><Val type=\"sl:byteArray\" val=\"0\"/></Val><Val val=\"255\"/><Val "
           "type=\"xs:string\" val=\"w\"/><Val val=\"0\"/><Val val=\"" +
           std::to_string(id) + "\"/><Val val=\"0\"/></Val></Val>";
}

// Runs one event received from the channel `from` on the object of `path`, its argument read
// from the XML text with the store's list registered as a viewer registers it (mask 48);
// answers the event's result. Only the object's home channel has its events taken.
template <class Store>
hx::ErrorID windowEventFromWire(const test_support::RecordingServer& server, const std::string& path,
                              const std::string& event, const std::string& argument, int from)
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(service::GetWindowManagerStaticTypeInfo<Store>(),
                   static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather);
    package->textPart().write("<Msg><Cmd ref=\"" + path + "\" foo=\"" + event + "\">" + argument + "</Cmd></Msg>");
    test_support::Receiving receiving(server.server(), from);
    hx::ErrorID result = hx::sl_UnknownObject;
    {
        sl::DeserializingMessageContext incoming(package, types);
        sl::XmlMessage& message = *incoming.message();
        sl::Message::ReadCommand command(message);
        hx::smart_ptr::HoldAlive pin;
        if (sl::IExternizable* target = server->getIExternizableInstance(pin, command.targetPath))
            result = target->localInvoke(command.methodName, message).first;
    }
    sl::SerializationContext::GetSerializationContext()->PopDeserializingMessage();
    return result;
}

// The same, received from the server's first channel.
template <class Store>
hx::ErrorID windowEventFromWire(const test_support::RecordingServer& server, const std::string& path,
                              const std::string& event, const std::string& argument)
{
    return windowEventFromWire<Store>(server, path, event, argument, server.channel().id());
}

} // namespace test_support
