#pragma once
// Transfers files over SFTP to servers reached through the server connection, and prepares
// the external SFTP client for such a server. Looked up as "SFTP_ClientService".

#include "service/Service.h"

#include <string>

namespace sl {
class Url_w_SSH_Auth;
}

namespace service {

class SFTP_ClientService : public Service {
public:
    static constexpr const char* cTypeName = "SFTP_ClientService";

    // Gives the external client the server as a site, its host key and the server
    // connection's proxy; true when the files are in place. The text is not used.
    virtual bool createConfigFile(const sl::Url_w_SSH_Auth& server, const std::string& text) = 0;
};

} // namespace service
