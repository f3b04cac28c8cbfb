// The application base's signals come before Qt's headers, whose "emit" keyword would clash.
#include "private/MelkoApplicationBase.h"

#include "ConnectionStateWindow.h"

#include "ConnectionStateLines.h"

#include "domainmodel/online/DesiredConnection.h"
#include "threading/Posting.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <ostream>
#include <sstream>

namespace client {

namespace {

// Prints through the type's own stream operator, so labels and terminal lines show the same
// wording for a value.
template <class T> QString printedText(const T& value)
{
    std::ostringstream text;
    text << value;
    return QString::fromStdString(text.str());
}

} // namespace

ConnectionStateWindow::ConnectionStateWindow(const SmartPtr<application::dm::DesiredConnection>& connection,
                                             std::ostream* stateLines)
    : mConnection(connection), mStateLines(stateLines), mState(new QLabel(this)), mError(new QLabel(this))
{
    setWindowTitle("quvenal client");
    mState->setObjectName("connectionState");
    mError->setObjectName("connectionError");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Verbindung zum Server:", this));
    layout->addWidget(mState);
    layout->addWidget(mError);
    // The slot is tied to the constructing thread, because Qt widgets such as the labels may be
    // touched on the GUI thread only.
    if (mConnection)
        mConnection->getChangeEvent().connect(this, &ConnectionStateWindow::onConnectionChanged,
                                              hx::threading::currentThreadInfo());
    // Run once by hand, so the labels are filled before any change is announced. The first state
    // line is therefore written during construction, not in start().
    onConnectionChanged();
}

ConnectionStateWindow::~ConnectionStateWindow()
{
    // Cuts the subscription before the members go, so no announcement reaches a half destroyed
    // window.
    disconnect_all();
}

void ConnectionStateWindow::start()
{
    show();
}

void ConnectionStateWindow::onConnectionChanged()
{
    const ShownConnectionState shown = shownStateOf(mConnection.get());
    showState(shown.state, shown.error);
}

void ConnectionStateWindow::showState(application::dm::CurrentOnlineState state, hx::ErrorID error)
{
    const QString stateText = printedText(state);
    // NoError becomes an empty text, which clears the label of an earlier error and leaves the
    // brackets out of the line.
    const QString errorText = error == hx::NoError ? QString() : printedText(error);
    // The labels themselves remember what was shown last. CONNECTING announced twice without an
    // error gives one line; CONNECTING followed by CONNECTING with an error gives two.
    if (stateText == mState->text() && errorText == mError->text())
        return;
    mState->setText(stateText);
    mError->setText(errorText);
    if (mStateLines)
        *mStateLines << connectionStateLine(stateText.toStdString(), errorText.toStdString()) << std::endl;
}

QString ConnectionStateWindow::stateText() const
{
    return mState->text();
}

QString ConnectionStateWindow::errorText() const
{
    return mError->text();
}

void ConnectionStateWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The exit code hx_Quit ends the event loop as a regular quit; without an application object
    // there is no loop to end.
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        application->exit(hx::hx_Quit);
}

} // namespace client
