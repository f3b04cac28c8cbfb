#pragma once
// The certificate authorities this process trusts for TLS: the system's, and those of a PEM
// file named by SSL_CERT_FILE, the variable OpenSSL's own programs read but Qt's reader of the
// system folders does not. Certificate checks stay on whatever the file holds.

#include <string>

namespace service {

// Adds the certificates of the PEM file to the default TLS configuration, each at most once;
// answers how many were new (0 for a missing or unreadable file).
int trustAuthoritiesIn(const std::string& pemFile);

// trustAuthoritiesIn for the file SSL_CERT_FILE names; 0 when it is not set.
int trustAuthoritiesFromEnvironment();

} // namespace service
