#include "presentation/UI/RH_TrayLook.h"

#include <QObject>

using application::dm::CONNECTING;
using application::dm::ONLINE;

namespace {

const char* const cRhTrayAttentionIcon = ":/client/trayicon_16x16_achtung.png";

void addRhTrayLine(QString* toolTip, const QString& line)
{
    *toolTip += "\n" + line;
}

} // namespace

void RH_TrayLook::LastOnlineState::overtakeStateIfChanged(OnlineState state, hx::ErrorID lastError)
{
    if (state == currentState)
        return;
    previousState = currentState;
    currentState = state;
    previousError = currentError;
    currentError = lastError;
}

RH_TrayLook::Look RH_TrayLook::look(const LastOnlineState& history, OnlineState state, hx::ErrorID lastError,
                                    bool remoteAccessAllowed, const SessionFlags& session)
{
    if (state == ONLINE)
        return online(remoteAccessAllowed, session);
    const ProxyEntry proxy =
        lastError == hx::sl_WrongProxyCredentials ? ProxyEntry::Show : ProxyEntry::Unchanged;
    if (state != CONNECTING)
        return {cRhTrayAttentionIcon, formatError(lastError), proxy};
    Look connecting{cRhTrayAttentionIcon, cFirstLine, ProxyEntry::Unchanged};
    // Reconnecting after going offline with an error still names that error.
    if (history.was(application::dm::OFFLINE) && history.wasFailure()) {
        addRhTrayLine(&connecting.toolTip, formatError(history.previousError));
        connecting.proxyEntry = proxy;
    } else {
        addRhTrayLine(&connecting.toolTip, QObject::tr("Verbindungsaufbau..."));
    }
    return connecting;
}

RH_TrayLook::Look RH_TrayLook::online(bool remoteAccessAllowed, const SessionFlags& session)
{
    Look look{remoteAccessAllowed ? ":/client/trayicon_16x16_haken.png" : ":/client/tray_icon_grau.png", cFirstLine,
              ProxyEntry::Hide};
    addRhTrayLine(&look.toolTip, remoteAccessAllowed ? QObject::tr("Fernzugriff aktiviert.")
                                                     : QObject::tr("Fernzugriff deaktiviert."));
    // A presenting local user is not controlled by someone else: the showing look wins then.
    if (session.showing) {
        look.iconPath = session.recorded ? ":/client/tray_icon_show_recording.png" : ":/client/tray_icon_show.png";
        addRhTrayLine(&look.toolTip, session.recorded
                                         ? QObject::tr("Sie zeigen Ihren Bildschirm.\nDie Aufzeichnung der Fernwartung läuft.")
                                         : QObject::tr("Sie zeigen Ihren Bildschirm."));
    }
    if (session.controlled) {
        look.iconPath =
            session.recorded ? ":/client/tray_icon_controling_recording.png" : ":/client/trayicon_16x16_hand.png";
        addRhTrayLine(&look.toolTip,
                      session.recorded
                          ? QObject::tr("Ihr Computer wird ferngesteuert.\nDie Aufzeichnung der Fernwartung läuft")
                          : QObject::tr("Ihr Computer wird ferngesteuert."));
    }
    return look;
}

QString RH_TrayLook::formatError(hx::ErrorID error)
{
    switch (error) {
    case hx::sl_NotConnectedToInternet:
        return QObject::tr("Keine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung.");
    case hx::sl_WrongSSHTunnelCredentials:
        return QObject::tr("Fehler beim Anmelden am Server.");
    case hx::sl_ServerOverload:
        return QObject::tr(
            "Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an.");
    case hx::sl_WrongProxyCredentials:
        return QObject::tr("Die Login-Daten fürden Proxy-Server sind nicht korrekt! Bitte geben Sie die Daten in den "
                           "Einstellungen ein.");
    case hx::sl_DisconnectByServer:
        return QObject::tr("Verbindung zum Server wurde getrennt.");
    case hx::sl_UnknownNetworkProperties:
        return QObject::tr("Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
    default:
        return QObject::tr("Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                           "Fehlercode %0 an den quvenal Support.")
            .replace("%0", QString::number(static_cast<qulonglong>(error)));
    }
}
