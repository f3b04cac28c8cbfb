#pragma once
// The remote host's page "Erweitert": the company ID of the user's IT supporter, looked up on
// the server while it is typed (the company's name, e-mail address and logo shown once it is
// recognised, a green border; an orange one for an invalid or unknown ID), the Print-key
// switch, and three switches of the module's behaviour kept in this computer's record. Only
// the answer to the text last typed is shown; answers to older texts are dropped. A stored ID
// is shown whatever its length, so taking over never erases it unseen. A look-up the store timed
// out, or answered with a record it could not read, goes again after a pause; one that failed
// offline goes again once the connection is up. Main thread.

#include "domainmodel/DomainObject.h"
#include "presentation/settings/FilledValue.h"
#include "presentation/settings/SettingsTabBase.h"
#include "presentation/settings/SettingsTabExtentedInRHForm.h"
#include "time/RetryBackOff.h"

namespace application::dm {
class CompanyAccount;
class Computer;
}

class SettingsTabExtentedInRH : public SettingsTabBase<Ui::SettingsTabExtentedInRH> {
public:
    SettingsTabExtentedInRH(application::service::DO_Repository& repository, QWidget* parent);

    void overtake() override;

    void setup();
    void prefillView();
    void prefillRequestSupportGroupBox();
    void prefillModuleGroupBox();
    void bindEvents();
    void updateDynamicViews();
    void onLinkCompanyIdFAQClicked();
    void onCompanyIdChanged(const QString& text);
    void setCompanySpecificViews(const SmartPtr<application::dm::CompanyAccount>& account);
    void resetCompanySpecificViews(hx::ErrorID error);
    // The local computer's record; empty while it has none.
    SmartPtr<application::dm::Computer> computer() const;

private:
    // The ends of the look-up numbered `lookup`; only the latest one's answer is shown.
    void onCompanyFound(unsigned lookup, const SmartPtr<application::dm::DomainObject>& found);
    void onCompanyNotFound(unsigned lookup, hx::ErrorID error);
    void retryLookup();
    void onConnectionChanged();
    void setIdFieldBorder(const char* colour);

    unsigned mLookup = 0;
    // The latest lookup failed while the client was offline.
    bool mLookupAwaitsConnection = false;
    // An edit of the ID looks it up anew and starts the pause anew.
    hx::time::RetryBackOff mLookupRetry{"company ID lookup retry"};
    // Each field is stored only when the person changed it.
    FilledValue<QString> mShownCompanyId;
    FilledValue<bool> mShownPrintKey;
    FilledValue<bool> mShownAdHocHidden;
    FilledValue<bool> mShownHotKeyOff;
    FilledValue<bool> mShownFileTransferOff;
};
