#include "presentation/settings/ConnectionStateRow.h"

#include "domainmodel/DO_Binder.h"
#include "domainmodel/online/DesiredConnection.h"
#include "presentation/UI/ConnectionStateLook.h"
#include "presentation/UI/LinkFocus.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "tools/HtmlSnippets.h"
#include "tools/Pixmaps.h"

#include <QCoreApplication>

namespace {

constexpr const char* cRowLinkColour = "#ffaa00";
constexpr const char* cRowOpenProxyAuth = "open proxy auth";
constexpr const char* cRowOpenMaintenance = "open maintenance url";

boost::shared_ptr<QPixmap> rowIcon(const char* path)
{
    return boost::shared_ptr<QPixmap>(new QPixmap(QString::fromLatin1(path)));
}

} // namespace

ConnectionStateRow::ConnectionStateRow(QWidget* page, settings_forms::ConnectionStateRowForm& form, const char* context)
    : onlineIcon(rowIcon(":/shared/status_online.png")), busyIcon(rowIcon(":/shared/status_busy.png")),
      offlineIcon(rowIcon(":/shared/status_offline.png")), mPage(page), mForm(form), mContext(context)
{
}

ConnectionStateRow::~ConnectionStateRow()
{
    disconnect_all();
}

void ConnectionStateRow::setup(application::service::DO_Repository& repository, const boost::function<void()>& takeOver)
{
    mRepository = &repository;
    stateText = tr("Verbindungsaufbau ...");
    application::dm::DO_Binder::exchangeAndSubscribeDO(repository.instance<application::dm::DesiredConnection>(),
                                                       &desiredConnection, this, &ConnectionStateRow::updateConnectionView);
    repository.changedConnectionEvent().connect(this, &ConnectionStateRow::updateConnectionView,
                                                hx::threading::currentThreadInfo());
    QObject::connect(mForm.pushButtonTakeOver, &QPushButton::clicked, mPage, [takeOver] {
        if (takeOver)
            takeOver();
    });
    QObject::connect(mForm.onlineStatusText, &QLabel::linkActivated, mPage,
                     [this](const QString& target) { onUrlWithinLabelClicked(target); });
    updateConnectionView();
}

void ConnectionStateRow::updateConnectionView()
{
    if (!desiredConnection || !mRepository)
        return;
    const presentation::ConnectionStateLook look = presentation::lookOfConnectionState(
        desiredConnection->getCurrentConnectionState(), desiredConnection->lastError(), mRepository->isConnectedToServer(),
        &shownError);
    using Look = presentation::ConnectionStateLook;
    if (look.icon != Look::IconUnchanged)
        setStatusIcon(look.icon == Look::IconOnline ? onlineIcon : look.icon == Look::IconBusy ? busyIcon : offlineIcon);
    switch (look.text) {
    case Look::TextWaiting:
        resetLabelText();
        show(stateText);
        break;
    case Look::TextKept:
        show(stateText);
        break;
    case Look::TextError:
        updateStateText(look.error);
        break;
    case Look::TextRegistering:
        show(tr("Registrieren am Server ..."));
        break;
    case Look::TextSuccess:
        stateText = tr("Verbindungstest erfolgreich");
        show(stateText);
        resetLabelText();
        break;
    case Look::TextUnchanged:
        break;
    }
}

void ConnectionStateRow::updateStateText(hx::ErrorID id)
{
    switch (id) {
    case hx::sl_ProtocollVersionToNew:
        stateText = tr("Die Version der Software ist mit dem Server nicht kompatibel. Bitte ändern Sie den Verbindungsserver.");
        break;
    case hx::sl_ProtocollVersionToOld:
        stateText = tr("Die Version der Software ist mit dem Server nicht kompatibel. Bitte updaten Sie oder ändern Sie "
                       "den Verbindungsserver.");
        break;
    case hx::sl_DisconnectByUser:
        stateText = tr("Erzwungenes Neu verbinden ...");
        break;
    case hx::sl_DisconnectByServer:
        stateText = tr("Der Verbindungsaufbau ist fehlgeschlagen. ") + link(cRowOpenMaintenance, "Mehr Informationen");
        break;
    case hx::sl_NotConnectedToInternet:
        stateText = tr("Keine funktionierende Verbindung zum Internet gefunden, prüfen Sie Ihre Netzwerkverbindung.");
        break;
    case hx::sl_UnknownNetworkProperties:
        stateText = tr("Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
        break;
    case hx::sl_WrongProxyCredentials:
        stateText = tr("Die Login-Daten fürden Proxy-Server sind nicht korrekt, bitte geben Sie Ihre Daten ")
            + link(cRowOpenProxyAuth, "hier") + tr(" ein!");
        break;
    case hx::sl_InvalidServerAddress:
        stateText = tr("Der Server ist ungültig. Stellen Sie einen gültigen Server ein.");
        break;
    case hx::sl_ServerOverload:
        stateText = tr("Der Server nimmt derzeit keine weiteren Verbindungen an. Bitte probieren Sie es in einigen Minuten "
                       "erneut. ")
            + link(cRowOpenMaintenance, "Mehr Informationen");
        break;
    case hx::sl_CouldntConnectSshNetworkOrTargetUrl:
        stateText = tr("Verbindung zum Server konnte nicht hergestellt werden. Stellen Sie einen gültigen Server ein.");
        break;
    case hx::sl_WrongSSHTunnelCredentials:
        stateText = tr("Die verschlüsselte Authentifizierung des Moduls ist fehlgeschlagen.");
        break;
    default:
        stateText = tr("Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode "
                       "'%0' an den quvenal Support.")
                        .arg(static_cast<qulonglong>(id), 0, 10, QLatin1Char(' '));
        break;
    }
    show(stateText);
}

void ConnectionStateRow::onUrlWithinLabelClicked(const QString& target)
{
    if (target == QLatin1String(cRowOpenProxyAuth))
        createAndShowProxyLogin();
    else if (target == QLatin1String(cRowOpenMaintenance))
        tools::openJumplink(tools::JumplinkMethod::maintenance, mRepository);
}

void ConnectionStateRow::createAndShowProxyLogin()
{
    proxyLogin = ProxyNeedsAuth::createAndShowQueryForActiveProxy(mPage, *mRepository);
}

void ConnectionStateRow::setStatusIcon(const boost::shared_ptr<QPixmap>& icon)
{
    tools::assignScaled(mForm.onlineStatusIcon, icon.get());
}

void ConnectionStateRow::resetLabelText()
{
    stateText = tr("Verbindungsaufbau ...");
}

QString ConnectionStateRow::tr(const char* text) const
{
    return QCoreApplication::translate(mContext, text);
}

QString ConnectionStateRow::link(const char* target, const char* caption) const
{
    return tools::link(QString::fromLatin1(target), tr(caption), cRowLinkColour);
}

void ConnectionStateRow::show(const QString& text)
{
    // Its links (the proxy login, the maintenance page) are followed by keyboard too.
    QLabel* label = mForm.onlineStatusText;
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setText(text);
    presentation::takeFocusOnlyForLinks(label);
}
