#include "presentation/UI/AdHoc_TrayLook.h"

#include "startup/Applet/AppEvent.h"
#include "tools/HtmlSnippets.h"
#include "tools/Pixmaps.h"

#include <QObject>

// The pictures live in static libraries, whose registration objects nothing else may pull in.
// Resources are registered at global scope.
static void registerTrayPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(client_tray);
        Q_INIT_RESOURCE(application_shared);
        return true;
    }();
    (void)registered;
}

QString AdHoc_TrayLook::iconPath(int state)
{
    switch (state) {
    case ICON_STANDARD:
        return ":/client/tray_icon_standard.png";
    case ICON_ATTENTION:
        return ":/client/trayicon_16x16_achtung.png";
    case ICON_REMOTE_ACCESS_OFF:
        return ":/client/tray_icon_grau.png";
    case ICON_SHOWING:
        return ":/client/tray_icon_show.png";
    case ICON_CONTROLLED:
        return ":/client/trayicon_16x16_hand.png";
    case ICON_SHOWING_RECORDED:
        return ":/client/tray_icon_show_recording.png";
    case ICON_CONTROLLED_RECORDED:
        return ":/client/tray_icon_controling_recording.png";
    default:
        return ":/client/trayicon_16x16_haken.png";
    }
}

QIcon AdHoc_TrayLook::trayPicture(const QString& path)
{
    registerTrayPictures();
    return QIcon(path);
}

AdHoc_TrayLook::StateForTrayIcon AdHoc_TrayLook::iconState(application::dm::CurrentOnlineState state,
                                                           bool remoteAccessAllowed, const SessionFlags& session)
{
    if (state != application::dm::ONLINE)
        return ICON_ATTENTION;
    StateForTrayIcon icon = remoteAccessAllowed ? ICON_READY : ICON_REMOTE_ACCESS_OFF;
    if (session.presenting)
        icon = session.recorded ? ICON_SHOWING_RECORDED : ICON_SHOWING;
    if (session.controlled)
        icon = session.recorded ? ICON_CONTROLLED_RECORDED : ICON_CONTROLLED;
    return icon;
}

QString AdHoc_TrayLook::updateToolTip(application::dm::CurrentOnlineState state, hx::ErrorID lastError)
{
    const QString product = QObject::tr("quvenal 15.0 - Varnisk");
    switch (state) {
    case application::dm::OFFLINE:
    case application::dm::NEED_USER_INPUT:
        return product + "\n" + getLastErrorAsQString(lastError);
    case application::dm::CONNECTING:
        return product + "\n" + QObject::tr("Verbindungsaufbau ...");
    default:
        return product;
    }
}

QString AdHoc_TrayLook::getLastErrorAsQString(hx::ErrorID lastError)
{
    switch (lastError) {
    case hx::sl_WrongProxyCredentials:
        return QObject::tr("Die Login-Daten für den Proxy-Server sind nicht korrekt, bitte ") +
               tools::link("open proxy auth", QObject::tr("hier"), "#ffaa00") + QObject::tr(" eingeben!");
    case hx::sl_UnknownNetworkProperties:
        return QObject::tr("Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
    case hx::sl_NotConnectedToInternet:
        return QObject::tr(
            "Es wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre Netzwerkverbindung.");
    default:
        return QObject::tr("Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                           "Fehlercode '%0' an den quvenal Support.")
            .replace("%0", QString::number(static_cast<long long>(lastError)));
    }
}

QPixmap AdHoc_TrayLook::chatBadge(int unread)
{
    registerTrayPictures();
    const tools::PixmapWithNumber badge(QPixmap(":/shared/chat_notify_orange.png"),
                                        QSize(cChatBadgeSide, cChatBadgeSide), 6, 8, cChatBadgeMaximum);
    return badge.withNumber(unread);
}

bool AdHoc_TrayLook::unreadChatsOf(const QEvent* event, int* unread)
{
    const auto* counted =
        dynamic_cast<const application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>*>(event);
    if (!counted)
        return false;
    *unread = counted->get<0>();
    return true;
}

const QIcon& TrayPicture::of(const QString& path, int unreadChats)
{
    const std::pair<QString, int> wanted(path, unreadChats);
    if (mTaken != wanted) {
        mIcon = unreadChats != 0 ? QIcon(AdHoc_TrayLook::chatBadge(unreadChats)) : AdHoc_TrayLook::trayPicture(path);
        mTaken = wanted;
    }
    return mIcon;
}
