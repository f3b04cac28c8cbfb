#pragma once
// The customer's way into a support session, the first screen of the customer module: on the
// "Fernwartung" tab the customer types the session number his supporter dictates; "Starten" is
// enabled once the number belongs to an open support case, and then checks the product
// generation, waits for the company owning the case, asks for the case's password and joins the
// case as its first-time client. On the "Support-Anfrage" tab the customer types a company ID
// and, once it names a known company, files a support request with the sender's details; the
// applet notices the new case through the local computer. The view
// reads domain objects, writes the configuration and posts application events; the applet's
// states create it, place it in the main window and delete it. Main thread only.
#include "ErrorID.h"
#include "presentation/UI/StartViewModel.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QWidget>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <memory>
#include <string>

namespace hx {
class commandLineInterface;
}
namespace application::dm {
class CompanyAccount;
class Configuration;
class DesiredConnection;
class LocalComputer;
} // namespace application::dm

class AGBs;
class GetVerifiedPasswordFromUser;
class Ui_StartView;
class WrongPasswordPause;

class StartView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    using ViewModel = StartViewModel;
    static constexpr uint32_t cHistory = 20;

    // A view built inside the window that shows it is styled once: one moved there later has
    // the style sheets and fonts of all its widgets worked out again.
    StartView(application::service::DO_Repository& repository, application::EventBus& bus,
              hx::commandLineInterface* commandLine, QWidget* parent = nullptr);
    // The same with the look-ups of the session number and company ID given.
    StartView(application::service::DO_Repository& repository, application::EventBus& bus,
              hx::commandLineInterface* commandLine, std::unique_ptr<StartViewLookups> lookups,
              QWidget* parent = nullptr);
    ~StartView() override;

    // Answers whether the view was visible.
    bool hide();
    void activate() { activateWindow(); }

    // A connect ID from outside: a company ID fills the company field, anything else the session
    // field; the "Fernwartung" tab is shown. Text the field would refuse is dropped.
    void tryPresetConnectionID(const std::string& id);
    void presetCompanyID(const std::string& id);
    void presetSessionID(const std::string& id);

    const application::dm::SessionNameIdentity& sessionIdentity() const { return mViewModel.getSessionName(); }
    const ViewModel& viewModel() const { return mViewModel; }
    void updateViewModel() { mViewModel.updateViewModel(); }

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    void onAGBLinkClicked(const QString& link);
    void onTryEnterSession();
    void onShowStartRemoteSupport();
    void onShowRequestSupport();
    void onChangedSessionNumber(const QString& text);

private Q_SLOTS:
    // Reached only from the "Support-Anfrage" page's widgets, so only once that page exists.
    void onChangedCompanyId(const QString& text);
    void onTryRequestSupport();
    void onTryCreateSupportRequest();
    void onAbortSupportRequest();
    void onCompanyAGBLinkClicked(const QString& link);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void onEventBus(const boost::shared_ptr<QEvent>& event) override;

private:
    void setupUI();
    void setupFontSizes();
    void setupButtonAttributes();
    void setupRequestPage();
    void setupRequestPageInputs();
    void setupRequestPageLook();
    void bindDM_Events();
    void connectToComputer();
    void onChangedModel();
    void updateEnterSessionButton();
    void updateEnterSessionInput();
    void showSessionNumberMessage(const QString& message);
    bool sessionNumberIsInvalid() const;
    void enterAutomaticallyOnce();
    void continueWaitingEntry();
    void updateAGBLinks();
    void toogleStartAdhocTab();
    void presetConnectionID();
    void showStartRemoteSupport();
    void showRequestSupportPageReached();
    void showRequestSupport_CompanyIdInput();
    void showRequestSupport_CaseInput();
    void updateRequestPage();
    void updateCreateSupportRequestButton();
    void updateCreateSupportRequestInput();
    void updateRequestTermsNotice();
    bool isSupportRequestDataValid();
    void createInquiry();
    void onInquiryCreated(const SmartPtr<application::dm::Inquiry>& inquiry);
    void onInquiryCreationFailed(hx::ErrorID error);
    void resetCaseInput();
    void enableSupportRequestViewButtons();
    void disableSupportRequestViewButtons();
    bool companyTermsActive() const;
    void showTermsOf(const SmartPtr<application::dm::CompanyAccount>& company);
    void createAndShowSessionPasswordRequest();
    void closePasswordPromptOfLeftCase();
    void openInquiryOfSession(bool unused);
    void onJoinRefused(const SmartPtr<application::dm::Inquiry>& inquiry, hx::ErrorID error);

    hx::commandLineInterface* mCommandLine;
    SmartPtr<application::dm::Configuration> mConfiguration;
    SmartPtr<application::dm::LocalComputer> mLocalComputer;
    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    ViewModel mViewModel;
    Ui_StartView* mUi = nullptr;
    boost::shared_ptr<AGBs> mAGBs;
    std::unique_ptr<WrongPasswordPause> mPasswordPause;
    // The case that "Starten" is entering; the only one its password prompt may join.
    SmartPtr<application::dm::Inquiry> mEnteredInquiry;
    // The case "Starten" joined, until the server refused the join.
    SmartPtr<application::dm::Inquiry> mJoinedInquiry;
    // The password of the case whose prompt is open; compared with what the customer types.
    std::string mPromptedPassword;
    // The prompt of that password while it is open.
    boost::weak_ptr<GetVerifiedPasswordFromUser> mPasswordPrompt;
    // The preferred company as read when the view was made.
    std::string mPreferredCompany;
    // The session that "Starten" waits for while its company is not known yet; empty otherwise.
    application::dm::SessionNameIdentity mWaitingEntry;
    bool mComputerObserved = false;
    bool mAutoEntered = false;
};
