#pragma once
// What the customer module's tray icon shows: the icon for the connection and the session
// (ready, attention, remote access off, screen shown or controlled, with or without a visible
// recording), the chat badge that replaces it while chat postings are unread, and the tooltip
// with the reason of a failed connection. Plain functions of the state; any thread that may
// use Qt's pictures (the main thread).
#include "ErrorID.h"
#include "domainmodel/values/DomainEnumerations.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>
#include <utility>

class AdHoc_TrayLook {
public:
    enum StateForTrayIcon {
        ICON_STANDARD = 0,
        ICON_READY = 1,
        ICON_ATTENTION = 2,
        ICON_REMOTE_ACCESS_OFF = 3,
        ICON_SHOWING = 4,
        ICON_CONTROLLED = 5,
        ICON_SHOWING_RECORDED = 6,
        ICON_CONTROLLED_RECORDED = 7,
    };
    // What the session does with the local user's screen; all false without a session.
    struct SessionFlags {
        bool presenting = false;
        bool controlled = false;
        bool recorded = false;
    };
    static constexpr int cChatBadgeSide = 30;
    static constexpr int cChatBadgeMaximum = 99;

    // The resource of the state's picture; a value outside the list gives the ready icon.
    static QString iconPath(int state);
    // A picture of the trays' resources by its path.
    static QIcon trayPicture(const QString& path);
    // Online: ready, or remote access off, replaced by showing and then by controlled, each
    // with the recording's variant; in every other state: attention.
    static StateForTrayIcon iconState(application::dm::CurrentOnlineState state, bool remoteAccessAllowed,
                                      const SessionFlags& session);
    // The product line, and below it the reason while offline or "Verbindungsaufbau ..." while
    // connecting.
    static QString updateToolTip(application::dm::CurrentOnlineState state, hx::ErrorID lastError);
    static QString getLastErrorAsQString(hx::ErrorID lastError);
    // The chat picture with the number of unread postings on it, "*" above 99.
    static QPixmap chatBadge(int unread);
    // The number of unread postings a bus event carries; false for any other event.
    static bool unreadChatsOf(const QEvent* event, int* unread);
};

// A tray's icon: the picture of the resource, or the chat badge with the number while postings
// are unread. It is taken again only when the resource or the number changes: taking it decodes
// the file or draws the badge, and the trays ask on every change of their models.
class TrayPicture {
public:
    const QIcon& of(const QString& path, int unreadChats);

private:
    std::optional<std::pair<QString, int>> mTaken;
    QIcon mIcon;
};
