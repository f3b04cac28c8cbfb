#include "ConnectionStateLines.h"

#include "domainmodel/online/DesiredConnection.h"
#include "threading/Posting.h"

#include <ostream>
#include <sstream>

namespace client {

namespace {

template <class T> std::string printed(const T& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

std::string connectionStateLine(const std::string& stateText, const std::string& errorText)
{
    std::string line = "connection to the server: " + stateText;
    if (!errorText.empty())
        line += " (" + errorText + ")";
    return line;
}

ShownConnectionState shownStateOf(const application::dm::DesiredConnection* connection)
{
    if (!connection)
        return {application::dm::OFFLINE, hx::NoError};
    return {connection->getCurrentConnectionState(), connection->lastError()};
}

ConnectionStateLines::ConnectionStateLines(const SmartPtr<application::dm::DesiredConnection>& connection,
                                           std::ostream& out)
    : mConnection(connection), mOut(out)
{
}

ConnectionStateLines::~ConnectionStateLines()
{
    disconnect_all();
}

void ConnectionStateLines::start()
{
    if (mConnection)
        mConnection->getChangeEvent().connect(this, &ConnectionStateLines::onConnectionChanged,
                                              hx::threading::currentThreadInfo());
    onConnectionChanged();
}

void ConnectionStateLines::onConnectionChanged()
{
    const ShownConnectionState shown = shownStateOf(mConnection.get());
    show(shown.state, shown.error);
}

void ConnectionStateLines::show(application::dm::CurrentOnlineState state, hx::ErrorID error)
{
    const std::string line = connectionStateLine(printed(state), error == hx::NoError ? "" : printed(error));
    if (line == mLastLine)
        return;
    mLastLine = line;
    // The text and its line end in one write: a log record written to the standard output by
    // another thread meanwhile would otherwise come between them.
    mOut << line + '\n' << std::flush;
}

} // namespace client
