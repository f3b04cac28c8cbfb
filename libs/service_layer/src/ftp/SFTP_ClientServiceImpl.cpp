#include "ftp/SFTP_ClientServiceImpl.h"

#include "io/Path.h"
#include "service/NetworkConnectionService.h"

namespace service {

SFTP_ClientServiceImpl::SFTP_ClientServiceImpl()
    : mExternalClient(hx::io::Path::mUserDirectory, hx::io::Path::mDesktopDirectory)
{
}

void SFTP_ClientServiceImpl::onCreationDone()
{
    // A failure here is tried again by the first createConfigFile.
    mExternalClient.createFileZillaXmlFile(currentSocks5());
    SFTP_ClientService::onCreationDone();
}

bool SFTP_ClientServiceImpl::createConfigFile(const sl::Url_w_SSH_Auth& server, const std::string&)
{
    return mExternalClient.createConfigFile(server, currentSocks5());
}

bool SFTP_ClientServiceImpl::registerServerForAuth(const sl::Url_w_SSH_Auth& server)
{
    return mExternalClient.registerServerForAuth(server);
}

sl::Url SFTP_ClientServiceImpl::currentSocks5() const
{
    const auto network = instance<NetworkConnectionService>();
    return network ? network->localSocks5_IP() : sl::Url();
}

} // namespace service
