#pragma once
// The certificate authorities this process trusts for TLS: the system's, those of a PEM file
// named by SSL_CERT_FILE, the variable OpenSSL's own programs read but Qt's reader of the
// system folders does not, and the operator's root that route detection and the HTTPS tunnel
// trust. Certificate checks stay on whatever the files hold.

#include <string>

namespace service {

// Adds the certificates of the PEM file to the default TLS configuration, each at most once;
// answers how many were new (0 for a missing or unreadable file).
int trustAuthoritiesIn(const std::string& pemFile);

// trustAuthoritiesIn for the file SSL_CERT_FILE names; 0 when it is not set.
int trustAuthoritiesFromEnvironment();

// Adds the operator's root certificate set for libcurl's CA bundle (sl::CACertStore), read
// under that store's rules, so that the web access trusts the same servers; 0 for none.
int trustOperatorRoot();

} // namespace service
