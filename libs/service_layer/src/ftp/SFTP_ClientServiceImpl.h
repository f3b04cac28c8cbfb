#pragma once
// The SFTP client service. The external client's files are kept in the user's home folder;
// the general settings are written when the service is created, with the server
// connection's SOCKS5 proxy of that moment, and renewed when a later request meets another
// proxy.

#include "ftp/ExternalClientConfiguration.h"
#include "ftp/SFTP_ClientService.h"

namespace service {

class SFTP_ClientServiceImpl : public SFTP_ClientService {
public:
    SFTP_ClientServiceImpl();

    void onCreationDone() override;
    bool createConfigFile(const sl::Url_w_SSH_Auth& server, const std::string& text) override;
    // Registers the host key the address carries in the external client's known hosts.
    bool registerServerForAuth(const sl::Url_w_SSH_Auth& server);

private:
    // The server connection's SOCKS5 proxy now; empty without a network service.
    sl::Url currentSocks5() const;

    ExternalClientConfiguration mExternalClient;
};

} // namespace service
