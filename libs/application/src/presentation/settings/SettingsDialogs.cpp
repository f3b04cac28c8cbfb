#include "presentation/settings/SettingsDialogs.h"

#include "domainmodel/config/Configuration.h"
#include "domainmodel/online/DesiredConnection.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "presentation/UI/PageSwitchKeys.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/WindowFitsScreen.h"
#include "presentation/settings/SettingsTab.h"
#include "presentation/settings/SettingsTabAccessOnRH.h"
#include "presentation/settings/SettingsTabConnection.h"
#include "presentation/settings/SettingsTabExtentedInRH.h"
#include "presentation/settings/SettingsTabSupportInRH.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteService.h"
#include "threading/Posting.h"
#include "tools/Fonts.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QStyle>

namespace {

constexpr int cOkPixelSize = 14;
constexpr int cItemPixelSize = 14;

QString pageName(const char* context, const char* name)
{
    return QCoreApplication::translate(context, name);
}

} // namespace

SettingsBaseDialog::SettingsBaseDialog(application::service::DO_Repository& repository, QWidget* parent)
    : QDialog(parent), application::DM_AccessTools(&repository), mRepository(repository)
{
}

SettingsBaseDialog::~SettingsBaseDialog()
{
    disconnect_all();
}

void SettingsBaseDialog::setup(QWidget* parent, int listPixelSize)
{
    setModal(parent != nullptr);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    if (!mForm) {
        mForm.reset(new Ui::SettingsBaseDialog());
        mForm->setupUi(this);
        mForm->pushButtonOkay->setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
        tools::setPixelSizeTo(mForm->pushButtonOkay, cOkPixelSize);
        tools::setPixelSizeTo(mForm->listViewOptions, listPixelSize);
        addTabs();
        mForm->listViewOptions->setCurrentRow(0);
        new WindowFitsScreen(*this, [this] { fitIntoScreen(); });
        fitIntoScreen();
        // The list keeps the focus out of its rows; the keys turn its pages instead.
        presentation::addPageSwitchKeys(this, [this](int step) { turnPage(step); });
        QObject::connect(mForm->listViewOptions, &QListWidget::itemClicked, this,
                         [this](QListWidgetItem* item) { showRow(mForm->listViewOptions->row(item)); });
    }
    QObject::connect(mForm->pushButtonOkay, &QPushButton::clicked, this, [this] { onPushButtonOkayClicked(); });
    QObject::connect(this, &QDialog::finished, this, &SettingsBaseDialog::onFinished);
}

void SettingsBaseDialog::addTab(SettingsTab* tab, const QString& name)
{
    mForm->stackedWidgetOptions->addWidget(tab->widget());
    auto* item = new QListWidgetItem(name, mForm->listViewOptions);
    item->setTextAlignment(Qt::AlignRight);
    QFont font = item->font();
    font.setPixelSize(cItemPixelSize);
    item->setFont(font);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

// Where the designed size does not fit, the dialog takes the room there is and its page
// scrolls, so that every control stays in reach; a bar across then takes height and one down
// width, as far as there is room for them.
void SettingsBaseDialog::fitIntoScreen()
{
    using Form = Ui::SettingsBaseDialog;
    const QSize room = WindowFitsScreen::roomFor(*this);
    QScrollArea* area = mForm->pageScrollArea;
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    bool across = room.width() < Form::cWidth;
    const bool down = room.height() < Form::cHeight + (across ? bar : 0);
    across = across || (down && room.width() < Form::cWidth + bar);
    area->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QSize smallest(Form::cWidth, Form::cHeight), largest(Form::cWidestWidth, Form::cHeight);
    if (across || down)
        smallest = largest = QSize(Form::cWidth + (down ? bar : 0), Form::cHeight + (across ? bar : 0)).boundedTo(room);
    // A resize that changes nothing would still move the dialog back to where Qt last saw it.
    if (minimumSize() == smallest && maximumSize() == largest)
        return;
    setMinimumSize(smallest);
    setMaximumSize(largest);
    resize(smallest);
}

int SettingsBaseDialog::rowOf(QListWidgetItem* current, QListWidgetItem* previous) const
{
    return mForm->listViewOptions->row(current ? current : previous);
}

// Through the list's row, as a click on it, so that the list marks the page shown. The step
// starts at the page shown: after a refused OK the list may still mark another one.
void SettingsBaseDialog::turnPage(int step)
{
    const int pages = mForm->listViewOptions->count();
    if (pages > 0)
        showRow(((mForm->stackedWidgetOptions->currentIndex() + step) % pages + pages) % pages);
}

// A row the list marks already changes no current item, so that its page would not show; that
// is the row a refused OK leaves marked beside the access page.
void SettingsBaseDialog::showRow(int row)
{
    QListWidget* list = mForm->listViewOptions;
    if (row == list->currentRow())
        changePage(list->item(row), nullptr);
    else
        list->setCurrentRow(row);
}

void SettingsBaseDialog::changePage(QListWidgetItem* current, QListWidgetItem* previous)
{
    mForm->stackedWidgetOptions->setCurrentIndex(rowOf(current, previous));
}

void SettingsBaseDialog::onFinished(int)
{
    deleteLater();
}

void SettingsBaseDialog::closeEvent(QCloseEvent* event)
{
    deleteLater();
    event->accept();
}

// The customer module's dialog.

SettingsAdHoc* SettingsAdHoc::createAndShow(application::service::DO_Repository& repository, QWidget* parent)
{
    auto* dialog = new SettingsAdHoc(repository, parent);
    dialog->show();
    return dialog;
}

SettingsAdHoc::SettingsAdHoc(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsBaseDialog(repository, parent), mTabs(repository)
{
    setup(parent, 14);
}

void SettingsAdHoc::addTabs()
{
    const boost::function<void()> takeOver = [this] { overtake(); };
    addTab(new SettingsTabConnection(mRepository, this, takeOver, false), pageName("SettingsAdHoc", "Verbindung"));
    addTab(new SettingsTabSupportInRH(mRepository, this, takeOver, false), pageName("SettingsAdHoc", "Service"));
}

void SettingsAdHoc::addTab(SettingsTab* tab, const QString& name)
{
    mTabs.push_back(tab);
    SettingsBaseDialog::addTab(tab, name);
}

void SettingsAdHoc::overtake()
{
    mTabs.overtake();
}

bool SettingsAdHoc::needReconnect() const
{
    return mTabs.needReconnect();
}

void SettingsAdHoc::onPushButtonOkayClicked()
{
    mTabs.overtake();
    // A second request changes nothing when the first brought the connection up to date.
    if (mTabs.needReconnect())
        if (const auto desired = mRepository.instance<application::dm::DesiredConnection>())
            desired->reconnectIfSettingsChanged();
    done(1);
}

// The connection settings.

SettingsConnection* SettingsConnection::createAndShow(application::service::DO_Repository& repository, QWidget* parent,
                                                      const boost::function<void()>& onClose)
{
    auto* dialog = new SettingsConnection(repository, parent, onClose);
    dialog->show();
    dialog->showTab(0);
    return dialog;
}

SettingsConnection::SettingsConnection(application::service::DO_Repository& repository, QWidget* parent,
                                       const boost::function<void()>& onClose)
    : SettingsBaseDialog(repository, parent), mOnClose(onClose)
{
    setup(parent, 12);
    mForm->stackedWidgetOptions->setCurrentIndex(0);
}

SettingsConnection::~SettingsConnection()
{
    // The pages go before the widget tree would delete them a second time.
    mConnectionTab.reset();
    mSupportTab.reset();
}

void SettingsConnection::addTabs()
{
    const boost::function<void()> takeOver = [this] { onOvertakeClicked(); };
    mConnectionTab.reset(new SettingsTabConnection(mRepository, this, takeOver, true));
    addTab(mConnectionTab.get(), pageName("SettingsConnection", "Verbindung"));
    mSupportTab.reset(new SettingsTabSupportInRH(mRepository, this, takeOver, true));
    addTab(mSupportTab.get(), pageName("SettingsConnection", "Service"));
}

void SettingsConnection::showTab(int index)
{
    mForm->listViewOptions->setCurrentRow(index);
    mForm->stackedWidgetOptions->setCurrentIndex(index);
}

void SettingsConnection::changePage(QListWidgetItem* current, QListWidgetItem* previous)
{
    showTab(rowOf(current, previous));
}

void SettingsConnection::onOvertakeClicked()
{
    mConnectionTab->overtake();
    mSupportTab->overtake();
}

void SettingsConnection::onPushButtonOkayClicked()
{
    onOvertakeClicked();
    const bool connectionChanged = mConnectionTab->hasChangedDataWhichRequiresReconnect();
    const bool serviceChanged = mSupportTab->hasChangedDataWhichRequiresReconnect();
    // The caller reconnects after the dialog has closed.
    if ((connectionChanged || serviceChanged) && mOnClose) {
        const boost::function<void()> onClose = mOnClose;
        hx::threading::post2current(hx::delegate::makeFunctorBox([onClose] { onClose(); }));
    }
    done(1);
}

// The remote host's dialog.

SettingsRH* SettingsRH::createAndShow(application::service::DO_Repository& repository, QWidget* parent)
{
    auto* dialog = new SettingsRH(repository, parent);
    dialog->show();
    dialog->activateWindow();
    dialog->raise();
    return dialog;
}

SettingsRH::SettingsRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsBaseDialog(repository, parent), mTabs(repository)
{
    setup(parent, 14);
}

void SettingsRH::addTabs()
{
    const boost::function<void()> takeOver = [this] { overtake(); };
    addTab(new SettingsTabAccessOnRH(mRepository, this), pageName("SettingsRH", "Zugriff"));
    addTab(new SettingsTabConnection(mRepository, this, takeOver, true), pageName("SettingsRH", "Verbindung"));
    addTab(new SettingsTabSupportInRH(mRepository, this, takeOver, true), pageName("SettingsRH", "Service"));
    addTab(new SettingsTabExtentedInRH(mRepository, this), pageName("SettingsRH", "Erweitert"));
}

void SettingsRH::addTab(SettingsTab* tab, const QString& name)
{
    mTabs.push_back(tab);
    SettingsBaseDialog::addTab(tab, name);
}

bool SettingsRH::overtake()
{
    if (!passwordConfirmed()) {
        showAccessPage();
        return false;
    }
    mTabs.overtake();
    return true;
}

bool SettingsRH::needReconnect() const
{
    return mTabs.needReconnect();
}

bool SettingsRH::passwordConfirmed()
{
    return mTabs.passwordConfirmed();
}

void SettingsRH::showAccessPage()
{
    // The access page has shown its message; the list keeps the page that was selected.
    mForm->stackedWidgetOptions->setCurrentIndex(0);
}

void SettingsRH::onPushButtonOkayClicked()
{
    if (!passwordConfirmed()) {
        showAccessPage();
        return;
    }
    if (!mTabs.needReconnect()) {
        mTabs.overtake();
        done(1);
        return;
    }
    hx::delegate::signal<void()> accepted;
    accepted.connect(this, &SettingsRH::onRestartAccepted);
    hx::delegate::signal<void()> denied;
    denied.connect(this, &SettingsRH::onRestartDenied);
    QUVbasicDialog::showYesNoDialog(
        this, QCoreApplication::translate("QObject", "Einstellungen geändert", "RequestRestart"),
        QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelWarning),
        QCoreApplication::translate("QObject",
                                    "Um die geänderten Einstellungen zu übernehmen, muss der Rareri-Doza neu gestartet "
                                    "werden.<br>Jetzt neu starten?",
                                    "RequestRestart"),
        accepted, denied, nullptr, QString());
}

void SettingsRH::onRestartAccepted()
{
    mTabs.overtake();
    restartService();
    done(1);
}

void SettingsRH::onRestartDenied()
{
    done(1);
}

void SettingsRH::restartService()
{
    mRepository.instance<application::dm::Configuration>()->sync();
    const SmartPtr<::service::ExecuteService> execute =
        services() ? services()->instance<::service::ExecuteService>() : SmartPtr<::service::ExecuteService>();
    if (!execute) {
        onRestartProcessResult(hx::hx_CouldNotExecuteProcess, -1);
        return;
    }
    hx::delegate::signal<void(hx::ErrorID, long)> result;
    result.connect(this, &SettingsRH::onRestartProcessResult);
    execute->runAsAdmin(hx::io::Path::mProcessPathWithName,
                        std::vector<std::string>(std::begin(cRestartArguments), std::end(cRestartArguments)),
                        ::service::SystemAccount(), hx::threading::CurrentSessionId, 1, result, cRestartWaitMs);
}

void SettingsRH::onRestartProcessResult(hx::ErrorID error, long)
{
    if (error != hx::NoError)
        hx::FullLog(hx::LogError) << "ServiceRestart Problem - " << error;
}
