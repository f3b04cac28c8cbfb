// The services and the domain model first: Qt's "emit" keyword would clash with their signals.
#include "file_transfer/SFTP_ServerService.h"
#include "service/ServiceRepository.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "log/FullLog.h"

#include "presentation/UI/DropEventHandler.h"

#include "presentation/UI/QUVbasicDialog.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>

namespace {

const char* const cDropUriListFormat = "text/uri-list";

} // namespace

DropEventHandler::DropEventHandler(application::service::DO_Repository* objects,
                                   const SmartPtr<application::dm::InquiryRdModelProjection>& projection,
                                   const SmartPtr<application::dm::LoggedOnUser>& user)
    : DM_AccessTools(objects), mProjection(projection), mUser(user)
{
}

// A failure answer still under way must not reach the handler once it is gone.
DropEventHandler::~DropEventHandler()
{
    disconnect_all();
}

bool DropEventHandler::filetransferMakesSense() const
{
    if (!mProjection || !mProjection->isWithActiveRemoteAccess())
        return false;
    const SmartPtr<application::dm::Session> session = mProjection->assignedSession();
    return session && session->isOpenAndInSync();
}

void DropEventHandler::dragEnterEvent(QDragEnterEvent* event)
{
    if (filetransferMakesSense() && event->mimeData() && event->mimeData()->hasFormat(cDropUriListFormat))
        event->acceptProposedAction();
}

// The drag may have been accepted while the session was still in sync: the state is asked again.
void DropEventHandler::dropEvent(QDropEvent* event)
{
    if (!filetransferMakesSense() || !event->mimeData())
        return;
    std::vector<std::string> localPaths;
    processDropEvent(&localPaths, event->mimeData()->urls());
    std::vector<std::string> ftpPaths;
    convertLocalInFtpPaths(&ftpPaths, localPaths);
    uploadFilesToSupporter(ftpPaths);
}

void DropEventHandler::processDropEvent(std::vector<std::string>* paths, const QList<QUrl>& urls) const
{
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        std::string path = url.toLocalFile().toUtf8().toStdString();
        // A dropped folder comes with a final "/"; the SFTP server names it without one.
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        paths->push_back(path);
    }
}

void DropEventHandler::convertLocalInFtpPaths(std::vector<std::string>* ftpPaths,
                                              const std::vector<std::string>& localPaths)
{
    ::service::ServiceRepository* repository = services();
    const SmartPtr<::service::SFTP_ServerService> sftp =
        repository ? repository->instance<::service::SFTP_ServerService>() : SmartPtr<::service::SFTP_ServerService>();
    for (const std::string& path : localPaths)
        ftpPaths->push_back(sftp ? sftp->convertLocalInFTPPath(path) : std::string());
}

void DropEventHandler::uploadFilesToSupporter(const std::vector<std::string>& ftpPaths)
{
    const SmartPtr<application::dm::Supporter> supporter =
        mProjection ? mProjection->assignedSupporter() : SmartPtr<application::dm::Supporter>();
    if (!supporter) {
        hx::FullLog(hx::LogWarning) << "dropped files are not sent: the support case has no assigned supporter";
        return;
    }
    if (!mUser) {
        hx::FullLog(hx::LogWarning) << "dropped files are not sent: the customer who drops them is not known";
        return;
    }
    application::dm::User::Paths offered;
    std::copy_if(ftpPaths.begin(), ftpPaths.end(), std::back_inserter(offered),
                 [](const std::string& path) { return !path.empty(); });
    if (offered.empty()) {
        hx::FullLog(hx::LogWarning) << "dropped files are not sent: the SFTP server offers none of the "
                                    << ftpPaths.size() << " files";
        return;
    }
    if (offered.size() != ftpPaths.size())
        hx::FullLog(hx::LogWarning) << (ftpPaths.size() - offered.size())
                                    << " dropped files are left out: the SFTP server does not offer them";
    // A successful call ends here: the supporter's side shows the transfer.
    const boost::function<void()> done = [] {};
    supporter->invoke("downloadFrom", &application::dm::User::downloadFrom, mUser->userIdentity(),
                      application::dm::SessionIdentity(mProjection->assignedSessionIdentity()), offered, done,
                      hx::delegate::guardedCall(this, &DropEventHandler::onFileUploadToSupporterFailure));
}

void DropEventHandler::onFileUploadToSupporterFailure(hx::ErrorID error)
{
    if (error == hx::sl_NotAllowedApplication) {
        QUVbasicDialog::showSecurityRestrictionDialog(
            nullptr, QCoreApplication::translate("QObject", "Dateiübertragung"), QUVbasicDialog::Action());
        return;
    }
    hx::FullLog(hx::LogWarning) << "the supporter did not take the dropped files: error " << error;
}
