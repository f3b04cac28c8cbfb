#pragma once
// What the tests of the client's views share: a desired connection whose state the test sets,
// serving the main thread's queue (and Qt's events) until posted work has run, and the folder
// the screenshots go to.

#include "domainmodel/online/DesiredConnection.h"
#include "private/PerformSleep.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace test_support {

class ConnectionDouble : public application::dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override {}
    void disconnect() override {}
    void set(application::dm::CurrentOnlineState state, hx::ErrorID error) { setCurrentConnectionState(state, error); }
};

inline void serveTurns(int turns = 20)
{
    for (int turn = 0; turn < turns; ++turn)
        hx::performSleepEx(1);
}

template <class Done> bool serveUntil(const Done& done, int mostTurns = 2000)
{
    for (int turns = 0; turns < mostTurns && !done(); ++turns)
        hx::performSleepEx(1);
    return done();
}

// A folder of that name beside the test program, made when missing.
inline QString screenshotFolder(const char* name)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/" + name;
    QDir().mkpath(folder);
    return folder;
}

} // namespace test_support
