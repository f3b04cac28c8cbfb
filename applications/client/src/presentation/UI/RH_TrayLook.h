#pragma once
// What the Rareri-Doza's tray icon shows: the icon, the tooltip and whether the proxy-login entry
// is to be offered, from the connection state with a short history of it (so that a reconnect
// after a failure still names the failure), the remote-access switch and what the running
// session does with this computer's screen. Plain functions of that state.
#include "ErrorID.h"
#include "domainmodel/values/DomainEnumerations.h"

#include <QString>

class RH_TrayLook {
public:
    using OnlineState = application::dm::CurrentOnlineState;

    // The connection state seen at the last change and the one before it, each with the
    // connection's last error at that change; everything OFFLINE and 0 at first.
    struct LastOnlineState {
        OnlineState previousState = application::dm::OFFLINE;
        OnlineState currentState = application::dm::OFFLINE;
        hx::ErrorID previousError = hx::NoError;
        hx::ErrorID currentError = hx::NoError;

        // Shifts the history when the state differs from the current one; else keeps it.
        void overtakeStateIfChanged(OnlineState state, hx::ErrorID lastError);
        bool was(OnlineState state) const { return previousState == state; }
        bool wasFailure() const { return previousError != hx::NoError; }
    };

    // What the session does with the local user's screen; all false without a session.
    struct SessionFlags {
        bool showing = false;
        bool controlled = false;
        bool recorded = false;
    };

    enum class ProxyEntry { Unchanged, Show, Hide };

    struct Look {
        QString iconPath;
        QString toolTip;
        ProxyEntry proxyEntry = ProxyEntry::Unchanged;
    };

    static constexpr const char* cFirstLine = "quvenal 15.0 Rareri-Doza";

    // The history must already hold the state (overtakeStateIfChanged).
    static Look look(const LastOnlineState& history, OnlineState state, hx::ErrorID lastError,
                     bool remoteAccessAllowed, const SessionFlags& session);
    // The German text for a connection error; the generic one names the code.
    static QString formatError(hx::ErrorID error);

private:
    static Look online(bool remoteAccessAllowed, const SessionFlags& session);
};
