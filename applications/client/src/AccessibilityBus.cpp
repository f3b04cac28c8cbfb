#include "AccessibilityBus.h"

#include "io/unix/InheritedBuses.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <string>

namespace client {

namespace {

const QString cBridgeConnection = QStringLiteral("a11y");
const QString cAccessibilityService = QStringLiteral("org.a11y.Bus");
// A stuck session bus holds the start this long at most.
constexpr int cAddressTimeoutMs = 2000;
// Names no bus: the connection opened to it stays closed.
const QString cNoBus = QStringLiteral("disabled:");

// The address the session's accessibility service names; empty when none answers. The call
// starts the service when the session bus can start it, as the accessibility library's own
// clients do: one that does not run yet is the usual case of a client started with the desktop.
QString sessionAccessibilityAddress(const QDBusConnection& session)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(cAccessibilityService, QStringLiteral("/org/a11y/bus"),
                                                             cAccessibilityService, QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(call, QDBus::Block, cAddressTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    return reply.arguments().constFirst().toString();
}

} // namespace

std::optional<std::string> openSessionAccessibilityBus()
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return std::nullopt;
    const QString address = sessionAccessibilityAddress(session);
    const std::optional<std::string> refusal =
        address.isEmpty() ? std::nullopt : hx::io::busAddressRefusal(address.toStdString());
    QDBusConnection::connectToBus(address.isEmpty() || refusal ? cNoBus : address, cBridgeConnection);
    return refusal;
}

} // namespace client
