#include "presentation/UI/AGBs.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "presentation/UI/AGBsForm.h"
#include "presentation/UI/TextTools.h"
#include "presentation/UI/WebLinks.h"

#include <QCloseEvent>
#include <QPushButton>

boost::shared_ptr<AGBs> AGBs::createViewWidgetForCompanyAGBs(QWidget* parent,
                                                             const SmartPtr<application::dm::CompanyAccount>& account)
{
    return boost::shared_ptr<AGBs>(new AGBs(parent, account));
}

AGBs::AGBs(QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account)
    : QDialog(nullptr, Qt::WindowFlags())
{
    setup(parent, account);
}

AGBs::~AGBs()
{
    disconnect_all();
    delete mForm;
}

void AGBs::setup(QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account)
{
    setupWidget(parent);
    setupUI(account);
}

void AGBs::setupWidget(QWidget* parent)
{
    setParent(parent);
    setModal(parent != nullptr);
    // setParent resets the flags; the dialog stays a tool window above the others.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
}

void AGBs::setupUI(const SmartPtr<application::dm::CompanyAccount>& account)
{
    if (mForm)
        return;
    mForm = new Ui_AGBs;
    mForm->setupUi(this);
    prefillDialogWithSettings(account);
    QObject::connect(mForm->close, &QPushButton::released, this, &AGBs::onClose);
}

void AGBs::prefillDialogWithSettings(const SmartPtr<application::dm::CompanyAccount>& account)
{
    // The browser never follows a link itself: a click hands it to the system's browser, which
    // takes only http and https addresses.
    mForm->agbBrowser->setOpenLinks(false);
    mForm->agbBrowser->setOpenExternalLinks(false);
    QObject::connect(mForm->agbBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl& link) { tools::openWebLink(link); });
    mForm->agbBrowser->setHtml(account ? tools::textUpToNul(account->companyAGBs()) : QString());
}

void AGBs::onClose()
{
    QDialog::hide();
    Q_EMIT onDialogClosedEvent();
}

bool AGBs::hide()
{
    const bool wasVisible = isVisible();
    QDialog::hide();
    return wasVisible;
}

bool AGBs::close()
{
    onClose();
    return true;
}

void AGBs::reject()
{
    QDialog::reject();
    Q_EMIT onDialogClosedEvent();
}

void AGBs::closeEvent(QCloseEvent* event)
{
    Q_EMIT onDialogClosedEvent();
    // Hidden first, the base takes the close without rejecting, which would announce it again.
    QDialog::hide();
    QDialog::closeEvent(event);
}
