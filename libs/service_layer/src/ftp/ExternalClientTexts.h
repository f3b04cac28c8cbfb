#pragma once
// The texts of the external SFTP client's files: its general settings ("filezilla.xml"), its
// site manager ("sitemanager.xml") and a line of its known-hosts file ("sshhostkeys"). Both
// XML files are UTF-8 text with tab indentation and line feeds; every value is escaped, and
// each of its bytes that XML cannot carry is written as U+FFFD.
// Neither holds a password: the settings carry no proxy login, and the site asks for the
// server's password when it connects.

#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <string>

namespace service {

// The general settings: the SOCKS5 proxy at that address, update checks off.
std::string createFileZillaXML(const sl::Url& socks5);
// One site for the server address: host, port and login, the local folder given.
std::string createSiteManagerXML(const sl::Url_w_SSH_Auth& server, const std::string& localDir);

// The known-hosts key of an RSA key given in the OpenSSH form ("ssh-rsa", the base64 key and
// optionally hosts before it and a comment after it): "0x", the public exponent, ",0x", the
// modulus, both in lowercase hexadecimal. Empty when the text holds no readable RSA key.
std::string knownHostsKey(const std::string& openSshKey);
// The name a server's line starts with: "rsa2@", port, ":", server.
std::string knownHostsName(const sl::Url& server);
// The whole line for the server address and the host key it carries, with its line feed;
// empty when the address or its key cannot be written as one line.
std::string createFilezillaPuttyRegContent(const sl::Url_w_SSH_Auth& server);

} // namespace service
