#pragma once
// Marks a logged-on user as logged off when the application is about to quit (on this
// platform also at log-off and restart). Owned by its user and connected to the
// application's quit notice; it reaches the user only through a call bound to the user's
// thread, which does nothing once the user has cut its connections or is gone. The quit
// notice comes on the main thread.

#include <QObject>

#include <boost/function.hpp>

namespace application::dm {

class AboutToQuitCatcher : public QObject {
public:
    // markLoggedOff is called on every quit notice; no connection without an application object.
    explicit AboutToQuitCatcher(const boost::function<void()>& markLoggedOff);

    void onAboutToQuit();

private:
    boost::function<void()> mMarkLoggedOff;
};

} // namespace application::dm
