#include "middleware/common/Addr.h"

#include "tools/StringTools.h"

namespace service::middleware {

namespace {

const std::string cTrimmed = "/ \n\r\a\t";

std::string trimmed(const std::string& text)
{
    return std::str_trim(text, cTrimmed);
}

} // namespace

Addr::Addr(const std::string& text)
{
    setAddr(text);
}

Addr::Addr(const std::string& location, const std::string& objectAndMethod)
{
    setLocation(location);
    setObjAndFoo(objectAndMethod);
}

Addr::Addr(const std::string& location, const std::string& identity, const std::string& method)
{
    setLocation(location);
    setIdentity(identity);
    setMethod(method);
}

void Addr::setAddr(const std::string& text)
{
    const std::string::size_type slash = text.find('/');
    if (slash == std::string::npos) {
        setObjAndFoo(text);
        return;
    }
    setLocation(text.substr(0, slash));
    setObjAndFoo(text.substr(slash + 1));
}

void Addr::setObjAndFoo(const std::string& text)
{
    const std::string::size_type colons = text.find("::");
    if (colons == std::string::npos) {
        setIdentity(text);
        return;
    }
    setIdentity(text.substr(0, colons));
    setMethod(text.substr(colons + 2));
}

void Addr::setLocation(const std::string& location)
{
    mLocation = trimmed(location);
}

void Addr::setIdentity(const std::string& identity)
{
    mIdentity = trimmed(identity);
}

void Addr::setMethod(const std::string& method)
{
    mMethod = trimmed(method);
}

std::string Addr::memberMethod() const
{
    return mMethod.empty() ? mIdentity : mIdentity + "::" + mMethod;
}

std::string Addr::addr() const
{
    return mLocation + "/" + memberMethod();
}

} // namespace service::middleware
