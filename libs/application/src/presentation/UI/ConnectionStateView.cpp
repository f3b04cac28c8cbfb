#include "presentation/UI/ConnectionStateView.h"

#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/values/ProductRole.h"
#include "presentation/UI/ConnectionStateLook.h"
#include "presentation/UI/LinkFocus.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/WebLinks.h"
#include "presentation/settings/SettingsDialogs.h"
#include "service/DO_Repository.h"
#include "tools/Fonts.h"
#include "tools/HtmlSnippets.h"
#include "tools/Pixmaps.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <sstream>

// The form of the line: the icon and the text side by side on a dark background.
class Ui_ConnectionStateView {
public:
    QHBoxLayout* horizontalLayout;
    QLabel* labelOnlineStatusPixmap;
    QLabel* labelOnlineStatusText;

    void setupUi(QWidget* view)
    {
        if (view->objectName().isEmpty())
            view->setObjectName("ConnectionStateView");
        view->resize(400, 42);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        view->setMinimumSize(340, 42);
        view->setMaximumSize(16777215, 42);
        view->setStyleSheet("#ConnectionStateView {\n\tbackground-color: rgb(57,58,66);\n}");
        // A plain widget paints a style-sheet background only with this attribute.
        view->setAttribute(Qt::WA_StyledBackground, true);

        horizontalLayout = new QHBoxLayout(view);
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setSpacing(10);
        horizontalLayout->setContentsMargins(20, 0, 20, 0);

        labelOnlineStatusPixmap = new QLabel(view);
        labelOnlineStatusPixmap->setObjectName("labelOnlineStatusPixmap");
        labelOnlineStatusPixmap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        labelOnlineStatusPixmap->setMinimumSize(16, 16);
        labelOnlineStatusPixmap->setMaximumSize(16, 16);
        labelOnlineStatusPixmap->setLineWidth(6);
        labelOnlineStatusPixmap->setPixmap(QPixmap(":/shared/status_offline.png"));
        labelOnlineStatusPixmap->setScaledContents(true);
        labelOnlineStatusPixmap->setAlignment(Qt::AlignCenter);
        labelOnlineStatusPixmap->setOpenExternalLinks(false);
        horizontalLayout->addWidget(labelOnlineStatusPixmap);

        labelOnlineStatusText = new QLabel(view);
        labelOnlineStatusText->setObjectName("labelOnlineStatusText");
        labelOnlineStatusText->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        labelOnlineStatusText->setMinimumHeight(33);
        labelOnlineStatusText->setStyleSheet("QLabel {\ncolor: rgb(234, 234, 234);\nbackground-color: transparent;\n"
                                             "font-family: \"Interstate-Light\";\n}");
        labelOnlineStatusText->setScaledContents(true);
        labelOnlineStatusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        labelOnlineStatusText->setWordWrap(true);
        horizontalLayout->addWidget(labelOnlineStatusText);

        view->setWindowTitle(QCoreApplication::translate("ConnectionStateView", "Form"));
        labelOnlineStatusText->setText(QString());
    }
};

namespace {

constexpr const char* cConnectionLinkColour = "#ffaa00";
constexpr const char* cConnectionOpenConfig = "open config";
constexpr const char* cConnectionOpenProxyAuth = "open proxy auth";
constexpr const char* cConnectionOpenMaintenance = "OPEN_MAINTENANCE_URL";

QString connectionLink(const char* target, const QString& text)
{
    return tools::link(QString::fromLatin1(target), text, cConnectionLinkColour);
}

boost::shared_ptr<QPixmap> connectionIcon(const char* path)
{
    return boost::shared_ptr<QPixmap>(new QPixmap(QString::fromLatin1(path)));
}

} // namespace

ConnectionStateView::ConnectionStateView(QWidget* parent)
    : QWidget(parent), application::EventBusEndpoint(cHistory),
      mOnlineIcon(connectionIcon(":/shared/status_online.png")),
      mBusyIcon(connectionIcon(":/shared/status_busy.png")),
      mOfflineIcon(connectionIcon(":/shared/status_offline.png"))
{
}

ConnectionStateView::~ConnectionStateView()
{
    // Before the form goes: the connection signal may call from another thread.
    disconnect_all();
}

void ConnectionStateView::setup(application::service::DO_Repository& repository, application::EventBus& bus)
{
    DM_AccessTools::setup(&repository);
    mDesiredConnection = repository.instance<application::dm::DesiredConnection>();
    EventBusEndpoint::setup(&bus);
    setupUI();
    // Before the first text: its layout matches the line's font once, at the size it keeps.
    tools::setPixelSizeTo(mForm->labelOnlineStatusText, cTextPixels);
    bindDM_Events();
}

void ConnectionStateView::setupUI()
{
    mForm = std::make_unique<Ui_ConnectionStateView>();
    mForm->setupUi(this);
    QObject::connect(mForm->labelOnlineStatusText, &QLabel::linkActivated, this, &ConnectionStateView::onUrlWithinLabelClicked);
    mStatusText = tr("Verbindungsaufbau...");
}

void ConnectionStateView::bindDM_Events()
{
    if (mDesiredConnection)
        mDesiredConnection->getChangeEvent().connect(this, &ConnectionStateView::updateConnectionStateView,
                                                     hx::threading::currentThreadInfo());
    // Change notices are delivered a turn later; the current state shows at once.
    updateConnectionStateView();
    // The RPC service may announce from a thread of its own; widgets are touched on this one only.
    objects()->changedConnectionEvent().connect(this, &ConnectionStateView::updateConnectionStateView,
                                                hx::threading::currentThreadInfo());
}

void ConnectionStateView::updateConnectionStateView()
{
    if (!mDesiredConnection || !mForm)
        return;
    const presentation::ConnectionStateLook look = presentation::lookOfConnectionState(
        mDesiredConnection->getCurrentConnectionState(), mDesiredConnection->lastError(), objects()->isConnectedToServer(),
        &mShownError);
    using Look = presentation::ConnectionStateLook;
    if (look.icon != Look::IconUnchanged)
        setStatusIcon(look.icon == Look::IconOnline ? mOnlineIcon : look.icon == Look::IconBusy ? mBusyIcon : mOfflineIcon);
    switch (look.text) {
    case Look::TextWaiting:
        mStatusText = tr("Verbindungsaufbau...");
        setStatusText(mStatusText);
        break;
    case Look::TextKept:
        setStatusText(mStatusText);
        break;
    case Look::TextError:
        updateStateText(look.error);
        break;
    case Look::TextRegistering:
        setStatusText(tr("Registrieren am Server ..."));
        break;
    case Look::TextSuccess:
        mStatusText = tr("Verbindungstest erfolgreich");
        setStatusText(mStatusText);
        mStatusText = tr("Verbindungsaufbau...");
        break;
    case Look::TextUnchanged:
        break;
    }
}

void ConnectionStateView::updateStateText(hx::ErrorID id)
{
    switch (id) {
    case hx::sl_ProtocollVersionToOld:
        mStatusText = tr("Der Server lehnt Ihre Modul-Version ab. Bitten updaten Sie oder ändern Sie ")
            + connectionLink(cConnectionOpenConfig, tr("hier")) + tr(" den Verbindungsserver.");
        break;
    case hx::sl_DisconnectByUser:
        mStatusText = tr("Erzwungenes Neu verbinden");
        break;
    case hx::sl_DisconnectByServer:
        mStatusText = tr("Der Verbindungsaufbau ist fehlgeschlagen. ")
            + connectionLink(cConnectionOpenMaintenance, tr("Weitere Informationen"));
        break;
    case hx::sl_NotConnectedToInternet:
        mStatusText = tr("Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.");
        break;
    case hx::sl_UnknownNetworkProperties:
        mStatusText = tr("Verbindungsaufbau fehlgeschlagen. ") + connectionLink(cConnectionOpenConfig, tr("Manuelle Einstellungen"));
        break;
    case hx::sl_WrongProxyCredentials:
        mStatusText = tr("Das Login oder Passwort für Proxy ist falsch. Bitte ")
            + connectionLink(cConnectionOpenProxyAuth, tr("hier")) + tr(" eingeben!");
        break;
    case hx::sl_ServerOverload:
        mStatusText = tr("Der Server nimmt derzeit keine weiteren Verbindungen an. ")
            + connectionLink(cConnectionOpenMaintenance, tr("Weitere Informationen"));
        break;
    case hx::sl_WrongSSHTunnelCredentials:
        mStatusText = tr("Die verschlüsselte Authentifizierung des Varnisks ist fehlgeschlagen.");
        break;
    default: {
        std::ostringstream name;
        name << id;
        mStatusText = tr("Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode '%0' an "
                         "den quvenal Support.")
                          .arg(QString::fromStdString(name.str()), 0, QLatin1Char(' '));
        break;
    }
    }
    setStatusText(mStatusText);
}

void ConnectionStateView::onUrlWithinLabelClicked(const QString& link)
{
    if (link == QLatin1String(cConnectionOpenConfig))
        createAndShowSettings();
    else if (link == QLatin1String(cConnectionOpenProxyAuth))
        createAndShowProxyLogin();
    else if (link == QLatin1String(cConnectionOpenMaintenance))
        tools::openJumplink(tools::JumplinkMethod::maintenance, objects());
}

void ConnectionStateView::createAndShowSettings()
{
    SmartPtr<application::dm::ProductRole> role = objects()->findLocal<application::dm::ProductRole>();
    if (role && role->role() == melko::remoteHost) {
        SettingsRH::createAndShow(*objects(), this);
    } else if (role && role->role() == melko::host) {
        hx::delegate::signal<void()> changed;
        changed.connect(this, &ConnectionStateView::onConnectionSettingsChanged);
        SettingsConnection::createAndShow(*objects(), this, changed);
    } else {
        SettingsAdHoc::createAndShow(*objects(), this);
    }
}

void ConnectionStateView::createAndShowProxyLogin()
{
    mProxyLogin = ProxyNeedsAuth::createAndShowQueryForActiveProxy(this, *objects());
}

void ConnectionStateView::setStatusIcon(const boost::shared_ptr<QPixmap>& icon)
{
    tools::assignScaled(mForm->labelOnlineStatusPixmap, icon.get());
}

void ConnectionStateView::setStatusText(const QString& text)
{
    QLabel* label = mForm->labelOnlineStatusText;
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(false);
    label->setText(text);
    presentation::takeFocusOnlyForLinks(label);
    // Inside a container's layout the layout sizes the line; a resize of its own would leave it
    // shorter than its place until the next layout pass.
    if (parentWidget() && parentWidget()->layout())
        updateGeometry();
    else
        resize(minimumSizeHint());
    fitStatusText();
}

// The general error text with a long code takes four lines at the line's size: in the line's
// fixed height its end, whom to turn to, would be cut.
void ConnectionStateView::fitStatusText()
{
    tools::fitWrappedTextToHeight(mForm->labelOnlineStatusText, cTextPixels, maximumHeight());
}

void ConnectionStateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (mForm)
        fitStatusText();
}
