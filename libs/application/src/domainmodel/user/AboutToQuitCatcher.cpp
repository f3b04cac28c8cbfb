// The log before any Qt header: Qt's "emit" keyword would hide the signals' member of that name.
#include "log/FullLog.h"

#include "domainmodel/user/AboutToQuitCatcher.h"

#include <QCoreApplication>

namespace application::dm {

AboutToQuitCatcher::AboutToQuitCatcher(const boost::function<void()>& markLoggedOff) : mMarkLoggedOff(markLoggedOff)
{
    hx::FullLog(hx::LogProfile) << "aboutToQuit: connect to signal";
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, this, &AboutToQuitCatcher::onAboutToQuit,
                         Qt::DirectConnection);
}

void AboutToQuitCatcher::onAboutToQuit()
{
    hx::FullLog(hx::LogProfile) << "aboutToQuit: got the signal - set subLifeSign of loggedOnUser to 'LoggedOff'";
    mMarkLoggedOff();
}

} // namespace application::dm
