#include "support/SFTP_ServerServiceDouble.h"

namespace service {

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
