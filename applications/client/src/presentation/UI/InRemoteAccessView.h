#pragma once
// The page the customer sees in the main window while a support case runs: who the supporter
// is (picture, name, telephone), how long the remote access has lasted, the state strip of the
// remote access, and the chat and the history of the case on two pages. It watches the
// supporter's life sign and greys itself out (opacity 0.6, no input) while he has lost his
// connection, and tells the rest of the interface by application events which situation is
// current (1035 in remote access, 1036 in chat, 1037 supporter lost; 1027 the unread chat
// postings; 1030 the window at full height). Files dropped on it go to the supporter.
// Created, added to the main window and destroyed by the session states. Main thread.

#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"
#include "time/RetryBackOff.h"

#include <QPointer>
#include <QWidget>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace application::dm {
class CompanyAccount;
class CompanyAccountNameIdentity;
class DomainObject;
class InquiryRdModelProjection;
class LoggedOnUser;
class RemoteAccess;
class Session;
class Supporter;
class Taxameter;
} // namespace application::dm

class ClientRemoteViewer;
class CloseClientHelper;
class DownloadAndInstallRH;
class DropEventHandler;
class QUVbasicDialog;
class ServerConnectionLoss;
class Ui_InRemoteAccessView;

class InRemoteAccessView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    using Found = boost::function<void(const SmartPtr<application::dm::DomainObject>&)>;
    using Failed = boost::function<void(hx::ErrorID)>;
    // The answer to an installation question: 0 "Ja", 1 "Nein", 4 (no longer askable) when it
    // closed unanswered.
    using InstallAnswer = boost::function<void(int)>;

    InRemoteAccessView(application::service::DO_Repository& repository, application::EventBus& bus,
                       const SmartPtr<application::dm::LoggedOnUser>& user,
                       const SmartPtr<application::dm::InquiryRdModelProjection>& projection);
    ~InRemoteAccessView() override;

    bool isWithActiveRemoteAccess() const;
    // Only while a taximeter is bound.
    int64_t elapsedSeconds() const;

public Q_SLOTS:
    void reconnectAmountChanged(int count);
    void onToChat();
    void onToHistory();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Showing or hiding the view (also with its window) applies the presented screen's rule.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void onEventBus(const boost::shared_ptr<QEvent>&) override {}
    // The session's billing-time meter in the distributed objects; a test may answer it itself.
    virtual void findTaxameter(const std::string& identity, const Found& found, const Failed& failed);
    // Where the closing sequence of the client starts when the main window closes this page.
    virtual void startClosing();

private:
    void setupUi();
    void setupFontsAndButtons();
    void setupAndConnectChatView();
    void setupHistoryView();
    void bindDM();
    void onCompanyAccountChanged();
    void udpateChatAndHistoryView();
    void updateStateInformation(const SmartPtr<application::dm::Supporter>& supporter);
    void showSupporter(const SmartPtr<application::dm::Supporter>& supporter);
    void showNoSupporter();
    void updateCurrentSupporterForLifeSignCheck(const SmartPtr<application::dm::Supporter>& supporter);
    void onUpdateViewsOnSessionChanged(const SmartPtr<application::dm::Session>& session);
    void bindTaxameterToView();
    // The meter of the case's session while its remote access is active; empty without one.
    std::string namedMeter() const;
    // An answer of the lookup of the named meter, run only while the view still names it.
    Found whileMeterNamed(const std::string& named, const Found& found);
    Failed whileMeterNamed(const std::string& named, const Failed& failed);
    void runWhileMeterNamed(const std::string& named, const boost::function<void()>& answer);
    void updateTaxameterView();
    void onTaxameterLookupFailed(hx::ErrorID error);
    void retryTaxameterLookup();
    // The supporter's requests that need the customer's screen, hooked into the logged-on user
    // while the view lives.
    void hookCallbackToLoggedOnUser();
    void unhookCallbackToLoggedOnUser();
    void askForAllowInstallRemoteHostEvent(const InstallAnswer& answer);
    void closeInstallQuestions();
    void startDownloadAndInstallRH(const application::dm::CompanyAccountNameIdentity& company,
                                   const boost::function<void(const std::string&)>& success,
                                   const boost::function<void(hx::ErrorID)>& failure);
    boost::function<void(int64_t, int64_t)> createProgressCallback(const std::string& toolName,
                                                                   const boost::function<void()>& cancel);
    static void showToolPreparation(QUVbasicDialog* dialog);
    QString labelForQuestionBySupporter() const;
    // The window with a supporter's presented screen: shown only while a remote access is
    // active, this view is visible, a presenter is available and the customer is not the one
    // presenting.
    void bindCurrentResourceToViewer(const SmartPtr<application::dm::Session>& session);
    void createRemoteViewer(const SmartPtr<application::dm::Session>& session);
    void onCurrentResource();
    void updateRemoteViewerVisibility();
    QString supporterName() const;

    std::unique_ptr<Ui_InRemoteAccessView> mUi;
    SmartPtr<application::dm::Taxameter> mTaxameter;
    // A lookup of the meter that the store timed out on, or whose entry could not be read, goes
    // again after a pause; any change of the session starts the pause anew.
    hx::time::RetryBackOff mTaxameterRetry{"meter lookup retry"};
    SmartPtr<application::dm::CompanyAccount> mCompanyAccount;
    SmartPtr<application::dm::LoggedOnUser> mLoggedOnUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiryProjection;
    SmartPtr<application::dm::Supporter> mWatchedSupporter;
    SmartPtr<CloseClientHelper> mCloseClientHelper;
    boost::shared_ptr<DropEventHandler> mDropHandler;
    boost::shared_ptr<DownloadAndInstallRH> mInstallProgress;
    // The installation questions shown, with their answers; an answered one is empty.
    struct OpenInstallQuestion {
        QPointer<QUVbasicDialog> dialog;
        std::shared_ptr<InstallAnswer> answer;
    };
    std::vector<OpenInstallQuestion> mOpenInstallQuestions;
    // Closes the installation questions when the supporter's calls end with the connection.
    std::unique_ptr<ServerConnectionLoss> mConnectionLoss;
    SmartPtr<application::dm::RemoteAccess> mRemoteAccess;
    boost::shared_ptr<ClientRemoteViewer> mRemoteViewer;

public:
    // The viewer window while a session exists.
    ClientRemoteViewer* remoteViewer() const { return mRemoteViewer.get(); }
};
