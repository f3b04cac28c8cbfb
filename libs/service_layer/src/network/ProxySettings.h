#pragma once
// The service layer's flat description of how the module reaches the internet: proxy address,
// its login, a few behaviour flags and whether the proxy is detected automatically. The
// configuration stores it, the proxy dialogs edit it and the server connection hands it to
// the connection settings manager. A plain value.
//
// Stored form: the login strings are scrambled (hx::encrypt), which hides them from a casual
// look but is no protection; the file that holds them must be readable by its owner only.

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace service {

struct ProxySettings {
    struct Addr {
        std::string host;
        uint16_t port = 0;

        bool operator==(const Addr& other) const { return host == other.host && port == other.port; }
        void serialize(sl::Message& message) const;
        void deserialize(sl::Message& message);
    };

    struct Login {
        std::string user;
        std::string domain;
        std::string password;

        bool operator==(const Login& other) const
        {
            return user == other.user && domain == other.domain && password == other.password;
        }
        void serialize(sl::Message& message) const;
        void deserialize(sl::Message& message);
    };

    struct Behaviour {
        static const char* const cDefaultAgent;

        std::string userAgent = cDefaultAgent;
        bool offroad = false; // only the HTTP connection modes
        bool authenticationNeedsDomain = false;

        bool operator==(const Behaviour& other) const
        {
            return userAgent == other.userAgent && offroad == other.offroad
                && authenticationNeedsDomain == other.authenticationNeedsDomain;
        }
        void serialize(sl::Message& message) const;
        void deserialize(sl::Message& message);
    };

    Addr addr;
    Login login;
    Behaviour behaviour;
    bool autodetect = true;

    bool operator!=(const ProxySettings& other) const
    {
        return !(addr == other.addr) || !(login == other.login) || !(behaviour == other.behaviour)
            || autodetect != other.autodetect;
    }
    // One complex value "ProxySettings".
    void serialize(sl::Message& message) const;
    // Reads the value written by serialize; the message's reader exceptions pass on and leave
    // this value unchanged.
    void deserialize(sl::Message& message);
};

} // namespace service
