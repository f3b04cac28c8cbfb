/*
 * Writes proxy settings to a message and reads them back. The fields are written without names, so
 * each deserialize must read in the order and with the types its serialize wrote. The outer pair
 * frames address, login, behaviour and the autodetect flag as one complex value, and the login
 * strings pass through hx::encrypt on the way out and hx::decrypt on the way in.
 */
#include "network/ProxySettings.h"

#include "presentation/Message.h"
#include "tools/Scrambler.h"
#include "transport/detection/ProxyProperty.h"

namespace service {
namespace {

// Vary the scrambled form of the three login strings.
constexpr int32_t kUserScramble = 17;
constexpr int32_t kDomainScramble = 29;
constexpr int32_t kPasswordScramble = 43;

std::string readScrambled(sl::Message& message)
{
    std::string text;
    message.ReadString(text);
    // hx::decrypt gets the text alone, not the number that hx::encrypt was given for it.
    return hx::decrypt(text);
}

} // namespace

const char* const ProxySettings::Behaviour::cDefaultAgent = sl::ProxyProperty::cDefaultUserAgent;

void ProxySettings::Addr::serialize(sl::Message& message) const
{
    message.WriteString(host);
    message.WriteUnsignedShort(port);
}

void ProxySettings::Addr::deserialize(sl::Message& message)
{
    message.ReadString(host);
    message.ReadUnsignedShort(port);
}

void ProxySettings::Login::serialize(sl::Message& message) const
{
    message.WriteString(hx::encrypt(user, kUserScramble));
    message.WriteString(hx::encrypt(domain, kDomainScramble));
    message.WriteString(hx::encrypt(password, kPasswordScramble));
}

void ProxySettings::Login::deserialize(sl::Message& message)
{
    // All three are plain strings to the message, so a changed order here would swap them without
    // any error.
    user = readScrambled(message);
    domain = readScrambled(message);
    password = readScrambled(message);
}

void ProxySettings::Behaviour::serialize(sl::Message& message) const
{
    message.WriteString(userAgent);
    message.WriteBool(offroad);
    message.WriteBool(authenticationNeedsDomain);
}

void ProxySettings::Behaviour::deserialize(sl::Message& message)
{
    message.ReadString(userAgent);
    message.ReadBool(offroad);
    message.ReadBool(authenticationNeedsDomain);
}

void ProxySettings::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "ProxySettings");
    addr.serialize(message);
    login.serialize(message);
    behaviour.serialize(message);
    message.WriteBool(autodetect);
}

void ProxySettings::deserialize(sl::Message& message)
{
    // Filled aside and assigned only after the complex value's reader has gone out of scope, so an
    // exception midway cannot leave half-read settings.
    ProxySettings read;
    {
        sl::Message::ReadComplexType complex(message);
        read.addr.deserialize(message);
        read.login.deserialize(message);
        read.behaviour.deserialize(message);
        message.ReadBool(read.autodetect);
    }
    *this = read;
}

} // namespace service
