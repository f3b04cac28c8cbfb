#include "clipboard/ClipboardObjects.h"

#include "presentation/TypeRepository.h"

namespace service {

namespace {
const char* const cClipboardXmlName = "ZozClipboard";
}

void ClipboardServer::describe(sl::ClassDescription<ClipboardServer>& c)
{
    c.base<ClipboardRMI>();
    c.behaviour(sl::IS_SERVER);
    c.xmlName(cClipboardXmlName);
}

void ClipboardServer::configureTypeRepository(sl::TypeRepository& types)
{
    types.SetType(cClipboardXmlName, getStaticTypeInfo(), sl::IS_SERVER);
}

void ClipboardClient::describe(sl::ClassDescription<ClipboardClient>& c)
{
    c.base<ClipboardRMI>();
    c.behaviour(sl::IS_CLIENT);
    c.xmlName(cClipboardXmlName);
}

void ClipboardClient::configureTypeRepository(sl::TypeRepository& types)
{
    types.SetType(cClipboardXmlName, getStaticTypeInfo(), sl::IS_CLIENT);
}

} // namespace service
