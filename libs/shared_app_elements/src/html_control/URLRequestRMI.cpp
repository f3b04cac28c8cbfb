#include "html_control/URLRequestRMI.h"

namespace app_elements::window {

URLRequestRMI::~URLRequestRMI() = default;

void URLRequestRMI::setUriRequest(const std::string& uri)
{
    mUri = uri;
}

sl::TypeInfo* URLRequestRMI::getStaticTypeInfo()
{
    return sl::ClassRecord<URLRequestRMI>::get();
}

sl::TypeInfo* URLRequestRMI::GetTypeInfoLocation()
{
    static sl::TypeInfo record("app_elements::window::URLRequestRMI", sl::TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    return &record;
}

// The declaration the request's peers have on record; it names no file of this tree.
const std::string& URLRequestRMI::GetDeclPos()
{
    static const std::string declaration = "libs/shared_app_elements/src/html_control/URLRequestRMI";
    return declaration;
}

int URLRequestRMI::GetDeclLine()
{
    return 80;
}

sl::ISerializable* URLRequestRMI::CreateClass_(const std::string& instanceName, sl::BehaviourTraitsConstants behaviour,
                                               bool flag, unsigned first, unsigned second)
{
    return sl::ClassRecord<URLRequestRMI>::create(instanceName, behaviour, flag, first, second);
}

const sl::TypeInfo* URLRequestRMI::initTypeInfo() const
{
    sl::CreateTypeReadHold hold;
    return getStaticTypeInfo();
}

void URLRequestRMI::describe(sl::ClassDescription<URLRequestRMI>& c)
{
    c.base<sl::IExternizable>();
    c.behaviour(sl::IS_INTERFACE | sl::IS_SERVER | sl::IS_PROXY | sl::IS_CLIENT);
    c.method<&URLRequestRMI::setUriRequest>("setUriRequest", sl::AddressLabel::REQUEST);
    c.property("mUri", &URLRequestRMI::mUri);
}

} // namespace app_elements::window
