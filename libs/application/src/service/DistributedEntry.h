#pragma once
// The keys of a distributed entry in the server's key-value store. The entry lives under the
// owner's address (home "/" identity); its own keys begin with "$" so that none of them can
// collide with a domain object's values. Plain constants, used on any thread.

namespace application::service {

constexpr const char* cPrivatePrefix = "$";
// The object's type word: the reader creates its proxy with the creator registered for it.
constexpr const char* cType = "$type";
// The object's version text, given with "$value" to the deserialisation.
constexpr const char* cVersion = "$version";
// The object's state as compact JSON text.
constexpr const char* cValue = "$value";
// The owner's home state: "HOME_ONLINE" while it is logged on, "HOME_OFFLINE" after its logoff.
constexpr const char* cState = "$home";

// The expiry of an entry in seconds: twice the period in which the owner renews it.
constexpr unsigned int cEntryExpirySeconds = 259200;
constexpr unsigned int cEntryRenewalPeriodMs = 129600000;

} // namespace application::service
