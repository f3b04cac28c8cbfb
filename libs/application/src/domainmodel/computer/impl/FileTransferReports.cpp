#include "domainmodel/computer/impl/FileTransferReports.h"

#include "threading/Posting.h"

#include <algorithm>
#include <sstream>

namespace application::dm {

FileTransferReports::FileTransferReports(const DisplayName& displayName, const Changed& changed)
    : mDisplayName(displayName), mChanged(changed)
{
}

FileTransferReports::~FileTransferReports()
{
    disconnect_all();
}

void FileTransferReports::configureLogging(const SmartPtr<LogEventService>& log,
                                           const SmartPtr<::service::SFTP_ServerService>& sftp)
{
    mLog = log;
    if (!sftp)
        return;
    const auto here = hx::threading::currentThreadInfo();
    sftp->downloadSignal().connect(this, &FileTransferReports::onDownloadStart, here);
    sftp->uploadSignal().connect(this, &FileTransferReports::onUploadStart, here);
    sftp->fileTransferFinishedSignal().connect(this, &FileTransferReports::onTransferFinished, here);
}

void FileTransferReports::onDownloadStart(const std::string& path)
{
    raise(LOG_FILE_TRANSFER_UPLOAD_START, {path, displayName()});
    setCount(mActiveTransfers + 1);
}

void FileTransferReports::onUploadStart(const std::string& path)
{
    raise(LOG_FILE_TRANSFER_DOWNLOAD_START, {path, displayName()});
    setCount(mActiveTransfers + 1);
}

void FileTransferReports::onTransferFinished(const std::string& path, hx::ErrorID error)
{
    if (error == hx::sl_ConnectionClosed)
        return clearTransfers();
    if (error == hx::NoError) {
        raise(LOG_FILE_TRANSFER_FINISHED, {path, displayName()});
    } else {
        std::ostringstream name;
        name << error;
        raise(LOG_FILE_TRANSFER_FINISHED_W_ERROR, {path, name.str(), displayName()});
    }
    setCount(std::max(mActiveTransfers - 1, 0));
}

void FileTransferReports::clearTransfers()
{
    setCount(0);
}

std::string FileTransferReports::displayName() const
{
    return mDisplayName.empty() ? std::string() : mDisplayName();
}

void FileTransferReports::raise(LogID id, const std::vector<std::string>& parameters)
{
    if (mLog)
        mLog->logEvent()(LogEvent{id, parameters});
}

void FileTransferReports::setCount(int32_t count)
{
    if (count == mActiveTransfers)
        return;
    mActiveTransfers = count;
    if (!mChanged.empty())
        mChanged();
}

} // namespace application::dm
