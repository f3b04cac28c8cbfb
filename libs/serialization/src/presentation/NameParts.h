#pragma once
// The fixed name parts from which the remote-object layer reads the role of a class or a
// method from its name, and the name of the null object. Constants: any thread may read them.

namespace sl {

// Class-name suffixes of the role variants of one remotable kind.
constexpr const char* cMessageAppendix = "Data";
constexpr const char* cInterfaceAppendix = "RMI";
constexpr const char* cProxyAppendix = "Proxy";
constexpr const char* cClientAppendix = "Client";
constexpr const char* cServerAppendix = "Server";

// Method-name prefixes and suffixes of events, requests, responses and private methods.
constexpr const char* cEventPrefix = "On";
constexpr const char* cAlternativeEventPrefix = "on";
constexpr const char* cEventAppendix = "Event";
constexpr const char* cRequestAppendix = "Request";
constexpr const char* cResponseAppendix = "Response";
constexpr const char* cPrivatePrefix = "";
constexpr const char* cPrivateAppendix = "Private";

// The object name that stands for no object: what a null reference is written as, what
// object look-up answers no object for.
constexpr const char* cNullObjectName = "NULL";

} // namespace sl
