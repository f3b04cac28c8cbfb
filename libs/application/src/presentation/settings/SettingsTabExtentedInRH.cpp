#include "presentation/settings/SettingsTabExtentedInRH.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountNameIdentity.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/config/Configuration.h"
#include "presentation/UI/WebLinks.h"
#include "presentation/settings/FieldTexts.h"
#include "service/DO_Repository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "tools/DefaultPictures.h"
#include "tools/Identifiers.h"

#include <boost/bind/bind.hpp>

namespace {

constexpr const char* cIdFieldFound = "rgb(161,207,6)";
constexpr const char* cIdFieldNotFound = "rgb(240,170,0)";

} // namespace

SettingsTabExtentedInRH::SettingsTabExtentedInRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsTabBase<Ui::SettingsTabExtentedInRH>(repository, parent)
{
    setup();
}

void SettingsTabExtentedInRH::setup()
{
    prefillView();
    bindEvents();
    updateDynamicViews();
}

void SettingsTabExtentedInRH::prefillView()
{
    prefillRequestSupportGroupBox();
    prefillModuleGroupBox();
}

void SettingsTabExtentedInRH::prefillRequestSupportGroupBox()
{
    const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
    const std::string stored = config->getPreferedCompanyAccount();
    const QString shown = tools::formatCompanyIDforUI(stored);
    // A short stored ID has no display form; it is shown as stored so that it is not lost.
    if (shown.isEmpty())
        tools::setText(form().lineEditSupporterID, stored);
    else
        form().lineEditSupporterID->setText(shown);
    mShownCompanyId.fill(form().lineEditSupporterID->text());
    mShownPrintKey.fill(config->getPrintKeyForSupportRequest());
    form().checkBoxPrintForSupportRequest->setChecked(config->getPrintKeyForSupportRequest());
}

void SettingsTabExtentedInRH::prefillModuleGroupBox()
{
    const SmartPtr<application::dm::Computer> record = computer();
    if (!record)
        return;
    mShownAdHocHidden.fill(record->isAdHocSessionForbidden());
    mShownHotKeyOff.fill(record->isHotKeyDeactivated());
    mShownFileTransferOff.fill(record->isFileTransferForbidden());
    form().checkBoxAdHocTabHide->setChecked(record->isAdHocSessionForbidden());
    form().checkBoxDeactivateF12->setChecked(record->isHotKeyDeactivated());
    form().checkBoxDeactivateFiletransfer->setChecked(record->isFileTransferForbidden());
}

void SettingsTabExtentedInRH::bindEvents()
{
    QObject::connect(form().pushButtonCompanyIDFAQLink, &QPushButton::clicked, this, [this] { onLinkCompanyIdFAQClicked(); });
    QObject::connect(form().lineEditSupporterID, &QLineEdit::textChanged, this,
                     [this](const QString& text) { onCompanyIdChanged(text); });
    objects()->changedConnectionEvent().connect(this, &SettingsTabExtentedInRH::onConnectionChanged,
                                                hx::threading::currentThreadInfo());
}

void SettingsTabExtentedInRH::onLinkCompanyIdFAQClicked()
{
    tools::openLinkForFAQ(tools::FAQ_Topic::COMPANY_ID_AND_LINKS, objects());
}

void SettingsTabExtentedInRH::onCompanyIdChanged(const QString&)
{
    // The ID typed is looked up at once: a retry still armed has nothing left to do.
    mLookupRetry.stopAndResetPause();
    updateDynamicViews();
}

void SettingsTabExtentedInRH::updateDynamicViews()
{
    const unsigned lookup = ++mLookup;
    mLookupAwaitsConnection = false;
    std::string id = tools::identifierFieldText(form().lineEditSupporterID->text());
    if (!tools::extractRawCompanyID(&id)) {
        resetCompanySpecificViews(hx::NoError);
        return;
    }
    hx::delegate::signal<void(unsigned, const SmartPtr<application::dm::DomainObject>&)> found;
    found.connect(this, &SettingsTabExtentedInRH::onCompanyFound, hx::threading::currentThreadInfo());
    hx::delegate::signal<void(unsigned, hx::ErrorID)> failed;
    failed.connect(this, &SettingsTabExtentedInRH::onCompanyNotFound, hx::threading::currentThreadInfo());
    using boost::placeholders::_1;
    objects()->findCompanyAccountFromCompanyAccountNameIdentity(application::dm::CompanyAccountNameIdentity(id),
                                                                boost::bind<void>(found, lookup, _1),
                                                                boost::bind<void>(failed, lookup, _1));
}

void SettingsTabExtentedInRH::onCompanyFound(unsigned lookup, const SmartPtr<application::dm::DomainObject>& found)
{
    if (lookup != mLookup)
        return;
    mLookupRetry.resetPause();
    const SmartPtr<application::dm::CompanyAccount> account(dynamic_cast<application::dm::CompanyAccount*>(found.get()));
    if (account)
        setCompanySpecificViews(account);
    else
        resetCompanySpecificViews(hx::sl_WrongType);
}

// Nothing else looks the ID up again before it is edited: until then a valid ID would show as
// unknown, without its company. A store that timed out or sent an unreadable record may answer
// a moment later.
void SettingsTabExtentedInRH::onCompanyNotFound(unsigned lookup, hx::ErrorID error)
{
    if (lookup != mLookup)
        return;
    resetCompanySpecificViews(error);
    mLookupAwaitsConnection = !objects()->isConnectedToServer();
    if (application::service::storeMayAnswerLater(error))
        mLookupRetry.arm(application::service::threadAffineCall(this, &SettingsTabExtentedInRH::retryLookup));
}

// Settings opened before the client is online would else show a valid ID as unknown until it is
// edited. The lookup goes at once on the new connection, and a retry still armed has nothing
// left to do.
void SettingsTabExtentedInRH::onConnectionChanged()
{
    if (!mLookupAwaitsConnection || !objects()->isConnectedToServer())
        return;
    mLookupRetry.stopAndResetPause();
    updateDynamicViews();
}

// A retry that an edit overtook has nothing to do: the edit looked up itself.
void SettingsTabExtentedInRH::retryLookup()
{
    if (mLookupRetry.fired())
        updateDynamicViews();
}

void SettingsTabExtentedInRH::setCompanySpecificViews(const SmartPtr<application::dm::CompanyAccount>& account)
{
    tools::setText(form().companyName, account->name());
    tools::setText(form().companyMail, account->email());
    setIdFieldBorder(cIdFieldFound);
    const QString bucket = services() ? tools::getS3BucketUrl(*services()) : QString();
    form().labelCompanyLogo->setEmailAddress(account->companyAccountNameIdentity().name(), bucket, services(),
                                             tools::createLinkForDefaultCompanyImage());
}

void SettingsTabExtentedInRH::resetCompanySpecificViews(hx::ErrorID)
{
    setIdFieldBorder(cIdFieldNotFound);
    tools::clearText(form().companyName);
    tools::clearText(form().companyMail);
    form().labelCompanyLogo->setEmailAddress(std::string(), QString(), services(), tools::createLinkForDefaultCompanyImage());
}

void SettingsTabExtentedInRH::setIdFieldBorder(const char* colour)
{
    form().lineEditSupporterID->setStyleSheet(QString("QLineEdit {\nborder: 1px solid %1;\npadding-left: 5px;\n"
                                                      "padding-right: 5px;\ncolor: rgb(57,58,66);\n}")
                                                  .arg(QLatin1String(colour)));
}

void SettingsTabExtentedInRH::overtake()
{
    const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
    if (mShownCompanyId.takeChange(form().lineEditSupporterID->text()))
        config->setPreferedCompanyAccount(tools::companyIDOfFieldText(form().lineEditSupporterID->text()));
    if (mShownPrintKey.takeChange(form().checkBoxPrintForSupportRequest->isChecked()))
        config->setPrintKeyForSupportRequest(form().checkBoxPrintForSupportRequest->isChecked());
    const SmartPtr<application::dm::Computer> record = computer();
    if (!record)
        return;
    if (mShownAdHocHidden.takeChange(form().checkBoxAdHocTabHide->isChecked()))
        record->forbidAdHocSession(form().checkBoxAdHocTabHide->isChecked());
    if (mShownHotKeyOff.takeChange(form().checkBoxDeactivateF12->isChecked()))
        record->deactivateHotKey(form().checkBoxDeactivateF12->isChecked());
    if (mShownFileTransferOff.takeChange(form().checkBoxDeactivateFiletransfer->isChecked()))
        record->forbidFileTransfer(form().checkBoxDeactivateFiletransfer->isChecked());
}

SmartPtr<application::dm::Computer> SettingsTabExtentedInRH::computer() const
{
    const SmartPtr<application::dm::LocalComputer> local = objects()->instance<application::dm::LocalComputer>();
    return local ? local->computer() : SmartPtr<application::dm::Computer>();
}
