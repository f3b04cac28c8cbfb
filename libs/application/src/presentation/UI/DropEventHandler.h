#pragma once
// Files dropped from the desktop onto a session window go to the supporter of the case: a drag
// of file addresses is accepted while the case's session is open and in sync, the dropped local
// files become the paths under which this computer's SFTP server offers them, and the assigned
// supporter's user object is asked to fetch them ("downloadFrom"). Addresses that are no local
// file and files the SFTP server cannot offer are left out, and nothing is sent when nothing is
// left or the case has no supporter: the supporter refuses a request with an empty path whole.
// A refusal by the remote host's settings is shown as a security notice; any other failure ends
// the attempt without a word to the user. Not a widget: the windows that show the session own
// one each and hand their drag and drop events to it. Main thread.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"

#include <QList>
#include <QUrl>

#include <string>
#include <vector>

class QDragEnterEvent;
class QDropEvent;

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class DropEventHandler : public application::DM_AccessTools, public hx::delegate::CallBack {
public:
    // The read model of the session's support case and the customer, the user of this module.
    DropEventHandler(application::service::DO_Repository* objects,
                     const SmartPtr<application::dm::InquiryRdModelProjection>& projection,
                     const SmartPtr<application::dm::LoggedOnUser>& user);
    ~DropEventHandler() override;

    // The case holds a session, and that session is open and in sync.
    bool filetransferMakesSense() const;
    // Accepts the proposed action for a drag of "text/uri-list" while file transfer makes sense;
    // otherwise the event stays untouched, so the toolkit refuses the drag.
    void dragEnterEvent(QDragEnterEvent* event);
    // Hands the dropped files to the supporter while file transfer makes sense; the event's
    // accept state stays as it is.
    void dropEvent(QDropEvent* event);

    // Appends the path of each local file among the addresses, in order, with one final "/"
    // removed; other addresses are skipped.
    void processDropEvent(std::vector<std::string>* paths, const QList<QUrl>& urls) const;
    // Appends one path per local path, in order: where the SFTP server offers the file, empty
    // where it cannot.
    void convertLocalInFtpPaths(std::vector<std::string>* ftpPaths, const std::vector<std::string>& localPaths);
    // Asks the assigned supporter to fetch the paths that are not empty.
    void uploadFilesToSupporter(const std::vector<std::string>& ftpPaths);
    void onFileUploadToSupporterFailure(hx::ErrorID error);

private:
    SmartPtr<application::dm::InquiryRdModelProjection> mProjection;
    SmartPtr<application::dm::LoggedOnUser> mUser;
};
