#pragma once
// The address of a remote method: location "/" identity "::" method. The location names the
// endpoint that hosts the target ("server" for the connection server's own services, a home
// name for a distributed object, empty over IPC); an endpoint dispatches incoming calls by
// identity "::" method alone. A plain value, used on any thread.

#include <string>

namespace service::middleware {

class Addr {
public:
    // The location of the connection server's own services.
    static constexpr const char* cServerLocation = "server";

    Addr() = default;
    // Empty parts, then setAddr(text).
    explicit Addr(const std::string& text);
    Addr(const std::string& location, const std::string& objectAndMethod);
    Addr(const std::string& location, const std::string& identity, const std::string& method);

    // Splits at the first "/" into location and object-and-method; without "/" the location
    // stays as it is.
    void setAddr(const std::string& text);
    // Splits at the first "::" into identity and method; without "::" the method stays.
    void setObjAndFoo(const std::string& text);
    // Each part is stored trimmed of slash, blank, line feed, carriage return, BEL and tab,
    // one character kind after the other in that order.
    void setLocation(const std::string& location);
    void setIdentity(const std::string& identity);
    void setMethod(const std::string& method);

    const std::string& location() const { return mLocation; }
    const std::string& identity() const { return mIdentity; }
    const std::string& method() const { return mMethod; }

    // identity "::" method, or the identity alone without a method: the handler name.
    std::string memberMethod() const;
    // location "/" memberMethod(); the "/" is written also for an empty location.
    std::string addr() const;

private:
    std::string mLocation;
    std::string mIdentity;
    std::string mMethod;
};

} // namespace service::middleware
