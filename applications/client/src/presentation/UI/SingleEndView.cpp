#include "presentation/UI/SingleEndView.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/EndScreenView.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SingleEndViewForm.h"
#include "presentation/UI/WebLinks.h"
#include "presentation/UI/WindowFitsScreen.h"
#include "service/DO_Repository.h"
#include "startup/Applet/EventBus.h"
#include "tools/DefaultPictures.h"
#include "tools/Fonts.h"
#include "tools/StyleSheets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>

namespace {

constexpr const char* cSummaryDefaultBackground = "#393a42";
constexpr const char* cSummaryDefaultText = "#eaeaea";

} // namespace

SingleEndView::SingleEndView(application::service::DO_Repository& repository, application::EventBus& bus,
                             const SmartPtr<application::dm::InquiryAbstractValue>& inquiryAbstract,
                             const std::string& geometryKey, const boost::function<void()>& onClose)
    : QDialog(nullptr),
      DM_AccessTools(&repository),
      EventBusEndpoint(&bus, 20),
      mConfiguration(repository.instance<application::dm::Configuration>()),
      mInquiryAbstract(inquiryAbstract ? inquiryAbstract
                                       : SmartPtr<application::dm::InquiryAbstractValue>(
                                             new application::dm::InquiryAbstractValue)),
      mGeometryKey(geometryKey)
{
    setupUI(onClose);
    restoreGeometryFromConfiguration();
}

SingleEndView::SingleEndView(application::service::DO_Repository& repository,
                             std::unique_ptr<application::EventBus> bus,
                             const SmartPtr<application::dm::InquiryAbstractValue>& inquiryAbstract,
                             const std::string& geometryKey, const boost::function<void()>& onClose)
    : SingleEndView(repository, *bus, inquiryAbstract, geometryKey, onClose)
{
    mOwnBus = std::move(bus);
}

// The page and this window leave the bus before it goes.
SingleEndView::~SingleEndView()
{
    disconnect_all();
    for (EndScreenView* page : findChildren<EndScreenView*>())
        delete page;
}

SingleEndView* SingleEndView::open(application::service::DO_Repository& repository,
                                   const SmartPtr<application::dm::InquiryAbstractValue>& inquiryAbstract,
                                   const std::string& geometryKey, const boost::function<void()>& onClose)
{
    auto* window = new SingleEndView(repository, std::unique_ptr<application::EventBus>(new application::EventBus(50)),
                                     inquiryAbstract, geometryKey, onClose);
    window->show();
    // After the show, which would give the focus to the window's first button.
    if (auto* page = qobject_cast<EndScreenView*>(window->mUi->MainStackedWidget->currentWidget()))
        page->focusChat();
    return window;
}

bool SingleEndView::isAnyOpen()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const auto* summary = qobject_cast<SingleEndView*>(window);
        if (summary && summary->isVisible() && !summary->mClosing)
            return true;
    }
    return false;
}

void SingleEndView::setupUI(const boost::function<void()>& onClose)
{
    mUi.reset(new Ui_SingleEndView);
    mUi->setupUi(this);
    SmartPtr<application::dm::ProductVersion> version = productVersion();
    mUi->labelVersion->setText(version ? QString::fromStdString(version->fullVersion().asString()) : QString());
    mUi->labelProductName->setText("quvenal Support 15.0");
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    // Of a fixed size, nothing to refit: the window is only brought inside the screen, also from
    // a place the main window had on a larger one.
    new WindowFitsScreen(*this, [] {});
    auto* page = new EndScreenView(*objects(), *eventBus(), mInquiryAbstract, onClose);
    mUi->MainStackedWidget->addWidget(page);
    mUi->MainStackedWidget->setCurrentWidget(page);
    application::service::DO_Repository* repository = objects();
    QObject::connect(mUi->pushButtonHelp, &QPushButton::clicked,
            [repository] { tools::openJumplink(tools::JumplinkMethod::manual, repository); });
    mUi->labelInformation->setText(informationLine());
    showCompany();
    setupFontSizes();
    update2CompanyColors();
}

void SingleEndView::showCompany()
{
    const QString bucket = services() ? tools::getS3BucketUrl(*services()) : QString();
    mUi->labelCompanyLogo->setEmailAddress(mInquiryAbstract->companyId, bucket, services(),
                                           tools::createLinkForDefaultCompanyImage());
    if (!mInquiryAbstract->companyName.empty())
        mUi->labelCompanyName->setText(QString::fromUtf8(mInquiryAbstract->companyName.c_str()));
}

// The date of the case's creation and the time its last session ended, which may fall on
// another day. The stored time has a one-digit hour before ten.
QString SingleEndView::informationLine() const
{
    const QDate date = QDate::fromString(
        QString::fromStdString(mInquiryAbstract->creationTime.ToSimpleDateString(false)), "yyyy-MM-dd");
    const QTime time = QTime::fromString(
        QString::fromStdString(mInquiryAbstract->lastSessionEndTime.ToSimpleTimeString_wSec(false)), "h:mm:ss");
    return tr("Zusammenfassung vom %0 %1")
        .replace("%0", date.toString(tr("dd.MM.yyyy")))
        .replace("%1", time.toString("hh:mm"));
}

void SingleEndView::setupFontSizes()
{
    tools::setPixelSizeTo(mUi->labelCompanyName, 16);
    tools::setPixelSizeTo(mUi->pushButtonHelp, 14);
    tools::setPixelSizeTo(mUi->labelVersion, 12);
    tools::setPixelSizeTo(mUi->labelProductName, 12);
    tools::setPixelSizeTo(mUi->labelInformation, 14);
}

// Only "#RRGGBB" reaches a style sheet: anything else could carry style rules of its own. Two
// equal colours would make the header unreadable.
void SingleEndView::update2CompanyColors()
{
    QString background = QString::fromStdString(mInquiryAbstract->guestModulColor);
    QString text = QString::fromStdString(mInquiryAbstract->guestModulTextColor);
    if (background == text || !tools::isHexColour(background) || !tools::isHexColour(text)) {
        background = cSummaryDefaultBackground;
        text = cSummaryDefaultText;
    }
    tools::replaceBGColorInStyleSheet(mUi->HeaderFrame, background);
    tools::replaceBGColorInStyleSheet(mUi->FooterFrame, background);
    for (QWidget* widget : std::initializer_list<QWidget*>{mUi->labelCompanyName, mUi->pushButtonHelp,
                                                           mUi->labelVersion, mUi->labelProductName})
        tools::replaceColorInStyleSheet(widget, text);
}

SmartPtr<application::dm::ProductVersion> SingleEndView::productVersion()
{
    return objects()->instanceOfProductVersion();
}

void SingleEndView::restoreGeometryFromConfiguration()
{
    if (!mConfiguration)
        return;
    const QByteArray stored = mConfiguration->getGeometry(mGeometryKey);
    if (!stored.isEmpty())
        restoreGeometry(stored);
}

void SingleEndView::saveGeometryToConfiguration()
{
    if (mConfiguration)
        mConfiguration->setGeometry(mGeometryKey, saveGeometry());
}

void SingleEndView::reject()
{
    close();
}

void SingleEndView::closeEvent(QCloseEvent* event)
{
    event->accept();
    mClosing = true;
    saveGeometryToConfiguration();
    if (QWidget* page = mUi->MainStackedWidget->currentWidget())
        page->close();
    deleteLater();
}
