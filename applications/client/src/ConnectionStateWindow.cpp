// The application base's signals come before Qt's headers, whose "emit" keyword would clash.
#include "private/MelkoApplicationBase.h"

#include "ConnectionStateWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <sstream>

namespace client {

namespace {

template <class T> QString printed(const T& value)
{
    std::ostringstream text;
    text << value;
    return QString::fromStdString(text.str());
}

} // namespace

ConnectionStateWindow::ConnectionStateWindow() : mState(new QLabel(this)), mError(new QLabel(this))
{
    setWindowTitle("quvenal client");
    mState->setObjectName("connectionState");
    mError->setObjectName("connectionError");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Verbindung zum Server:", this));
    layout->addWidget(mState);
    layout->addWidget(mError);
    showState(application::dm::OFFLINE, hx::NoError);
}

ConnectionStateWindow::~ConnectionStateWindow() = default;

void ConnectionStateWindow::start()
{
    show();
}

void ConnectionStateWindow::showState(application::dm::CurrentOnlineState state, hx::ErrorID error)
{
    mState->setText(printed(state));
    mError->setText(error == hx::NoError ? QString() : printed(error));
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
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        application->exit(hx::hx_Quit);
}

} // namespace client
