#pragma once
// Prepares the external SFTP client for a server that is reached through the server
// connection's SOCKS5 proxy: its general settings name the proxy, its site manager holds the
// server as its one site, and its known-hosts file registers the host key the server address
// carries, one line per server. All files are 0600 and replaced whole. The server address and
// proxy are recorded only once their files were written, so a failed write is tried again by
// the next call with the same values. Used on one thread.

#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <optional>
#include <string>

namespace service {

class ExternalClientConfiguration {
public:
    // Both folders end with "/".
    ExternalClientConfiguration(std::string homeFolder, std::string desktopFolder);

    // Writes "filezilla.xml" for the proxy; records the proxy when it was written.
    bool createFileZillaXmlFile(const sl::Url& socks5);
    // Writes whatever differs from the recorded server address and proxy: the general
    // settings when the proxy changed, then the server's known-hosts line and the site
    // manager. True when nothing had to be written or every write succeeded; false, with the
    // site manager untouched, when the address or its host key cannot be registered.
    bool createConfigFile(const sl::Url_w_SSH_Auth& server, const sl::Url& socks5);
    // Registers the host key the address carries for the address; nothing is recorded.
    bool registerServerForAuth(const sl::Url_w_SSH_Auth& server);
    bool startDataHasChanged(const sl::Url_w_SSH_Auth& server, const sl::Url& socks5) const;

    // The settings folder, created with its missing parents.
    std::string getSettingsDirectory() const;
    std::string createSiteManagerXmlFileName() const;
    std::string createFileZillaXmlFileName() const;

private:
    std::string knownHostsFileName() const;
    bool createSiteManagerXmlFile(const sl::Url_w_SSH_Auth& server) const;
    bool createFilezillaPuttyReg(const sl::Url_w_SSH_Auth& server) const;

    std::string mHomeFolder;
    std::string mDesktopFolder;
    std::optional<sl::Url_w_SSH_Auth> mServer; // the address whose files were written last
    std::optional<sl::Url> mSocks5;            // the proxy of the general settings written last
};

} // namespace service
