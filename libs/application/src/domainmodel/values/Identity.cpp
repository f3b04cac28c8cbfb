#include "domainmodel/values/Identity.h"

#include "presentation/Message.h"

namespace application::dm {

Identity::Identity(const std::string& type, const std::string& name)
{
    const size_t tilde = name.find('~');
    if (tilde != std::string::npos && tilde > 0)
        assign(name);
    else
        assign(createIdentifier(type, name));
}

std::string Identity::createIdentifier(const std::string& type, const std::string& name)
{
    return name.empty() ? std::string() : type + "~" + name;
}

std::string Identity::type() const
{
    const size_t tilde = find('~');
    return tilde == npos ? std::string() : substr(0, tilde);
}

std::string Identity::name() const
{
    const size_t tilde = find('~');
    return tilde == npos ? std::string(*this) : substr(tilde + 1);
}

bool Identity::hasValidFormat() const
{
    return find('~') == rfind('~');
}

bool Identity::hasTypeAndName() const
{
    return !type().empty() && !name().empty();
}

void Identity::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "Identity");
    message.WriteString(*this);
}

void Identity::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    std::string text;
    message.ReadString(text);
    assign(text);
}

} // namespace application::dm
