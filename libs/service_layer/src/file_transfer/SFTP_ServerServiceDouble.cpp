#include "file_transfer/SFTP_ServerServiceDouble.h"

#include "log/FullLog.h"

namespace service {

void SFTP_ServerServiceDouble::onCreationDone()
{
    SFTP_ServerService::onCreationDone();
    hx::FullLog(hx::LogWarning) << "no SFTP server program in this program: file transfer is not offered";
}

std::string SFTP_ServerServiceDouble::convertLocalInFTPPath(const std::string& path) const
{
    const auto offered = mOffered.find(path);
    return offered == mOffered.end() ? std::string() : offered->second;
}

void SFTP_ServerServiceDouble::announce(const sl::Url& url, const std::string& fingerPrint)
{
    mUrl = url;
    mFingerPrint = fingerPrint;
    notifyChange();
}

} // namespace service
